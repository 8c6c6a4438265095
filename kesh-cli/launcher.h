// Starting kesh-orchestrator for run, simulate, build, send, stop and flash:
// where the executable lies, which script a command works on, and the relays.
#pragma once

#include <string>
#include <vector>

#include "cli_error.h"

/// KESH_ORCHESTRATOR, else the first "kesh-orchestrator.exe" beside kesh-cli,
/// in "vesk-serial-monitor" one or two folders above it, or under the working
/// directory; empty when there is none.
std::string keshOrchestratorPath();

/// The absolute path of the script to work on: the argument, else the manifest's
/// "main", else "src/main.kesh". An error when that is not an existing file.
CmdError resolveScriptFile(const std::string& argument, std::string* absolutePath);

/// Starts the orchestrator with args on kesh-cli's own terminal and waits;
/// a non-zero status is an error.
CmdError runOrchestrator(const std::vector<std::string>& args);

CmdError cmdBuild(const std::string& script);
CmdError cmdSend(const std::string& script);
CmdError cmdFlash(const std::string& script);
CmdError cmdStop();

/// Runs the script headlessly and prints everything the orchestrator wrote once
/// it ends; a child that ends with a non-zero status fails the command.
CmdError cmdSimulate(const std::string& script);

/// Starts a console monitor, has it run the script, and relays the keyboard and
/// the monitor's output until either side ends. A monitor that ends with a
/// non-zero status gets a yellow "Monitor exited." and fails the command.
CmdError cmdRun(const std::string& script);

/// Copies from one file descriptor to another as bytes arrive, until the source ends.
void relayStream(int from, int to);
