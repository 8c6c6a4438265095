// The console monitor: the interactive mode, with the node link, the control
// port and the serial reader beside the console loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// Starts the monitor on the port named `portName` (or "auto", or "none") and
/// runs the console loop. Returns only on a failed start, with status 1; every
/// other end leaves the process from inside.
int runConsoleMonitor(const std::string& portName, int64_t baud);

/// Handles one console line (untrimmed): "exit", "help", "run <path>", or
/// program text whose non-empty value is echoed.
void handleConsoleLine(std::string_view line);
