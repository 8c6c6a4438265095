// The one test of "is there a file here" that kesh-cli's lookups share.
#pragma once

#include <string>

/// True only when path can be examined (following symbolic links) and is not a folder.
bool fileExists(const std::string& path);
