// Writing into a project: path joining, folders (0755) and files (0644). A
// project may come from anywhere (a cloned one can carry symbolic links), so
// kesh-cli never follows a link below a project's root when it writes there.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "cli_error.h"

/// base and relative joined and lexically cleaned (no "." parts, no doubled or
/// trailing separators, ".." resolved where it can be).
std::string joinPath(std::string_view base, std::string_view relative);

/// True when anything at all (a dangling link included) stands at path.
bool pathExists(const std::string& path);

/// Creates path and its missing parents with mode 0755; the failure's description.
/// For folders outside any project, such as the parents of a new project.
CmdError makeFolders(const std::string& path);

/// Where a write lands: the project's root, taken as it stands, and the path
/// below it, in which no symbolic link is followed.
struct ProjectPlace {
  std::string root;
  std::string relative;
};

/// A path inside the working directory has the root "." and the rest below it;
/// any other path has its own folder as root, so only its file is checked.
ProjectPlace projectPlace(const std::string& path);

/// Creates root/relative and its missing parents below root with mode 0755.
/// A symbolic link on the way is an error naming it; nothing is created there.
CmdError makeProjectFolders(const ProjectPlace& place);

/// A symbolic link at root/relative or at a folder below root: the error naming
/// it. For a write that another program makes on kesh-cli's behalf.
CmdError refuseLinks(const ProjectPlace& place);

/// folder as a message names it: the working directory by its full path, any
/// other folder as given.
std::string folderName(const std::string& folder);

/// What would stop a write to root/relative, found before anything is written:
/// a symbolic link on the way (as writeProjectFile refuses it), something other
/// than a regular file at the place, or a file or folder the user may not write.
/// A file the user may not write is refused as a plain write would refuse it
/// ("open PATH: Permission denied"), since replacing a file whole needs only its
/// folder and so would get past a file its owner made read-only. A folder the
/// user may not write is named itself, as the file in it may well be writable.
CmdError checkProjectWrite(const ProjectPlace& place);

/// Writes text to root/relative with mode 0644, replacing the file whole
/// (temporary file and rename). A symbolic link at the file or at a folder below
/// root is an error naming it, and nothing is written.
CmdError writeProjectFile(const ProjectPlace& place, std::string_view text);

/// The same, with keptMode, exactly, in place of 0644: for a file whose owner
/// chose its mode.
CmdError writeProjectFile(const ProjectPlace& place, std::string_view text, mode_t keptMode);

/// text without white space (space, tab, line feed, carriage return, vertical tab,
/// form feed) at either end.
std::string_view trimmed(std::string_view text);
