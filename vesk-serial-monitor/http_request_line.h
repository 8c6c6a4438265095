// Telling a web request from control-port lines: a page in the user's own
// browser can reach 127.0.0.1:9000, so a connection that speaks HTTP is closed
// before its body (which a page chooses) can run.
#pragma once

#include <string_view>

/// True when `line` (trimmed) is an HTTP request line (a method such as GET or
/// POST, a space, a target, " HTTP/" and the version) or a "Host:" header in
/// any letter case. No control-port line begins so.
bool isHttpLine(std::string_view line);
