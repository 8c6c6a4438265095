// The firmware command: toolchain status (info), building the node firmware
// with TinyGo (build) and writing it to a board with TinyGo or avrdude (flash).
#pragma once

#include "cli_error.h"

/// Dispatches "firmware <build|flash|info> [options]".
CmdError cmdFirmware(const CmdArgs& args);
/// Prints which toolchains are installed and where the firmware source is; never fails.
void cmdFirmwareInfo();
/// Builds the firmware into an Intel HEX file; options -b/--board, -o/--out.
CmdError cmdFirmwareBuild(const CmdArgs& args);
/// Writes the firmware to a board; options -b/--board, -p/--port, --hex, --baud.
CmdError cmdFirmwareFlash(const CmdArgs& args);
