// kesh-cli's command dispatch: from the argument list to one handler, and from
// its outcome to console text and an exit status.
#pragma once

#include <string>
#include <vector>

#include "cli_error.h"

/// Exit statuses of kesh-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitCommandError = 1;
inline constexpr int kExitUnknownCommand = 2;

/// The first argument after the command word, or the empty text.
std::string firstArg(const CmdArgs& args);

/// Runs the command that args (without the program name) names; the exit status.
int dispatch(const std::vector<std::string>& args);
