// Script text preparation shared by the interpreter and the translation loader:
// byte-order mark, line comments, and lines joined by spaces.
#pragma once

#include <string>
#include <string_view>

/// Removes one leading UTF-8 byte-order mark, cuts every line at its first ";"
/// and then at its first "#" (quotes are not considered), and writes every line,
/// the last one included, followed by one space.
std::string prepareScriptText(std::string_view text);
