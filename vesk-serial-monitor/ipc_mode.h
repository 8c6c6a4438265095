// The IPC mode: script text on standard input, JSON lines on standard output.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

#include "file_read.h"

/// The most script text collected for one IPC run, every line with the line
/// feed that ends it: the bound of a script file, so a text runs here exactly
/// when it would run from a file. The reader makes about 150 bytes of tree of
/// every script byte, so beyond this the script is dropped.
inline constexpr size_t kMaxIpcScriptBytes = kMaxScriptFileBytes;

/// Runs the mode until standard input ends; the program's exit status
/// (1, with no output, when the port cannot be chosen or opened).
int runIPCMode(const std::string& pName, unsigned baudRate);

/// Collects lines of r into scripts, runs each when its end marker arrives and
/// the rest at the end of input, each followed by the completion line. A script
/// over kMaxIpcScriptBytes, or one holding a line over kMaxLineBytes, is
/// dropped with a red "[!] " line instead of run, and reading goes on.
void ipcStdinLoop(std::istream& r);
