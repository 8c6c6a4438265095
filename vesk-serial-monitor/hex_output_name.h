// The name of the Intel HEX artifact that -build writes for a script. kesh-cli
// shares it, to check where the artifact will land before it asks for one.
#pragma once

#include <string>

/// The artifact's path: a trailing ".kesh", then a trailing ".lisp", removed,
/// and ".hex" appended.
std::string hexOutputName(const std::string& scriptPath);
