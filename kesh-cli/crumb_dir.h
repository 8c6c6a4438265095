// Where the CRUMB simulator is installed, and the file test the lookups share.
#pragma once

#include <string>

/// The CRUMB folder: `given` if set, else KESH_CRUMB_DIR if set, else the first
/// known install folder holding "CRUMBWPF.exe"; empty when none is found.
std::string findCRUMBDir(const std::string& given);

/// True when `path` can be examined (symbolic links followed) and is no directory.
bool fileExists(const std::string& path);
