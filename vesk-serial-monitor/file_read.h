// Reading a whole file into memory: script runs, INCLUDE, the HEX builder and
// kesh-cli's loaders all read files this one way.
#pragma once

#include <optional>
#include <string>

/// The file's bytes; nullopt when it cannot be opened or read (missing, a
/// folder, no permission). Relative paths resolve against the working directory.
/// On failure *error, when given, reads "open PATH: REASON" or "read PATH: REASON".
std::optional<std::string> readWholeFile(const std::string& path, std::string* error = nullptr);
