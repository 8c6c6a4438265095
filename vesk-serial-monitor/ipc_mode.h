// The IPC mode: script text on standard input, JSON lines on standard output.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

/// The most script text collected for one IPC run. Scripts reach this mode a
/// file at a time (a file holds at most 1 MiB), and the reader makes about
/// 150 bytes of tree of every script byte; beyond this the script is dropped.
inline constexpr size_t kMaxIpcScriptBytes = 4 * 1024 * 1024;

/// Runs the mode until standard input ends; the program's exit status
/// (1, with no output, when the port cannot be chosen or opened).
int runIPCMode(const std::string& pName, unsigned baudRate);

/// Collects lines of r into scripts, runs each when its end marker arrives and
/// the rest at the end of input, each followed by the completion line. A script
/// over kMaxIpcScriptBytes is dropped with a red "[!] " line instead of run.
void ipcStdinLoop(std::istream& r);
