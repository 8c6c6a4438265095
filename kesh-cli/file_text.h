// Reading a whole file into memory, with the system's reason when it fails.
#pragma once

#include <string>

#include "cli_error.h"

/// Reads the file at path into *text; on failure "open PATH: REASON" or "read PATH: REASON".
CmdError readFileText(const std::string& path, std::string* text);
