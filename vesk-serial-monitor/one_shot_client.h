// The one-shot modes -send, -stop and -flash: clients of a running console
// monitor's control port. Each returns the program's exit status.
#pragma once

#include <string>

/// Injects the script file `path` into the console monitor, sent as an absolute
/// path; a `path` beginning with "(" is a program, sent as typed. A path holding
/// a line break is refused before anything is sent (status 1).
int runSendClient(const std::string& path);
/// Halts the console monitor's running scripts for 1 s.
int runStopClient();
/// Runs `path` on the console monitor between the autopilot bracket lines; a
/// path holding a line break is refused as for -send.
int runFlashClient(const std::string& path);
