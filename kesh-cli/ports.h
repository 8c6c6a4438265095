// The ports command: list USB serial devices, let the user pick one by number
// on standard input, and show the command lines that use it.
#pragma once

#include "cli_error.h"

/// Runs the port picker; fails only for an invalid selection.
CmdError cmdPorts(const CmdArgs& args);
