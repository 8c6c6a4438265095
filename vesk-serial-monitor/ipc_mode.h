// The IPC mode: script text on standard input, JSON lines on standard output.
#pragma once

#include <istream>
#include <string>

/// Runs the mode until standard input ends; the program's exit status
/// (1, with no output, when the port cannot be chosen or opened).
int runIPCMode(const std::string& pName, unsigned baudRate);

/// Collects lines of r into scripts, runs each when its end marker arrives and
/// the rest at the end of input, each followed by the completion line.
void ipcStdinLoop(std::istream& r);
