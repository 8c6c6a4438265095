// The handler of every kesh-cli command word. Each handler lives in the unit of
// its command. To register one, add its word and handler as one row of the
// table in dispatch.cc.
#pragma once

#include "cli_error.h"

CmdError cmdInit(const CmdArgs& args);
CmdError cmdAdd(const CmdArgs& args);
CmdError cmdInstall(const CmdArgs& args);
CmdError cmdCrumb(const CmdArgs& args);
CmdError cmdCrumbOpen(const CmdArgs& args);
CmdError cmdFirmware(const CmdArgs& args);
CmdError cmdInstallVSCode(const CmdArgs& args);
CmdError cmdPorts(const CmdArgs& args);
CmdError cmdDoctor(const CmdArgs& args);
