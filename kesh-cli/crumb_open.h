// Opening a circuit file in the CRUMB simulator: the Documents copy, the
// recent-files list, and the start of the simulator, which runs on by itself.
#pragma once

#include <string>

#include "cli_error.h"

/// Copies circuitPath into Documents, puts the copy first in CRUMB's recent
/// files and starts CRUMB from crumbDir (or the folder findCRUMBDir finds).
CmdError crumbOpen(const std::string& circuitPath, const std::string& crumbDir);
