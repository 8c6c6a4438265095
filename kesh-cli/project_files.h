// Writing into a project: path joining, folders (0755) and files (0644).
#pragma once

#include <string>
#include <string_view>

#include "cli_error.h"

/// base and relative joined and lexically cleaned (no "." parts, no doubled or
/// trailing separators, ".." resolved where it can be).
std::string joinPath(std::string_view base, std::string_view relative);

/// True when anything at all (a dangling link included) stands at path.
bool pathExists(const std::string& path);

/// Creates path and its missing parents with mode 0755; the failure's description.
CmdError makeFolders(const std::string& path);

/// Creates or truncates path with mode 0644 and writes text; the failure's description.
CmdError writeProjectFile(const std::string& path, std::string_view text);

/// text without white space (space, tab, line feed, carriage return, vertical tab,
/// form feed) at either end.
std::string_view trimmed(std::string_view text);
