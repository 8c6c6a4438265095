// Reading a whole file into memory, as script runs and INCLUDE do.
#pragma once

#include <optional>
#include <string>

/// The file's bytes; nullopt when it cannot be opened or read (missing, a
/// directory, no permission). Relative paths resolve against the working directory.
std::optional<std::string> readWholeFile(const std::string& path);
