// The install-vscode command: package the KESH LISP editor extension from the
// repository's kesh-vscode folder and install it into VS Code.
#pragma once

#include "cli_error.h"

/// Packages kesh-vscode in a scratch copy with npm and vsce and hands the
/// package to VS Code's "code" launcher; args are not used.
CmdError cmdInstallVSCode(const CmdArgs& args);
