// The IPC mode: script text on standard input, JSON lines on standard output.
#pragma once

#include <string>

/// Runs the mode until standard input ends; the program's exit status
/// (1, with no output, when the port cannot be chosen or opened).
int runIPCMode(const std::string& pName, unsigned baudRate);
