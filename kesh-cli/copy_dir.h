// Copying a folder tree into another folder, for building in a scratch copy.
#pragma once

#include <string>
#include <sys/types.h>

#include "cli_error.h"

/// What the walk knows of one entry.
struct DirEntryInfo {
  std::string name;   ///< base name
  mode_t mode = 0;    ///< permission bits
  bool isDir = false;
};

/// Copies one entry of the tree under source to the same place under target.
/// walkError is the walk's own failure for this entry, returned as it is.
CmdError copyDirEntry(const std::string& source, const std::string& target, const std::string& path,
                      const DirEntryInfo& info, const CmdError& walkError);

/// Copies the tree under source into target (which may exist), the root first
/// and each folder's entries in byte order; stops at the first error.
CmdError copyDir(const std::string& source, const std::string& target);
