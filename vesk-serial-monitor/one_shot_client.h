// The one-shot modes -send, -stop and -flash: clients of a running console
// monitor's control port. Each returns the program's exit status: 1, after a
// red line, when nothing was delivered (no monitor holds the port, it does not
// accept the connection in time, a line is too long to send, or the monitor
// refuses or closes the connection before reading it); 0 once the lines are
// read, or sent to a monitor that has not read them yet (then with a yellow
// line that says so).
#pragma once

#include <chrono>
#include <string>

/// How long a client waits for the monitor to accept its connection, and then,
/// its lines written and its side shut, for the monitor's answer: an end of
/// stream once the monitor has read every line, a reset when it refuses the
/// connection. A monitor that gives none in time (suspended, or busy) has the
/// lines in its socket and acts on them when it goes on.
inline constexpr std::chrono::seconds kMonitorAnswerWait{3};

/// Injects the script file `path` into the console monitor, sent as an absolute
/// path; a `path` beginning with "(" is a program, sent as typed. A path holding
/// a line break, or too long for one control-port line, is refused before
/// anything is sent (status 1).
int runSendClient(const std::string& path);
/// Halts the console monitor's running scripts for 1 s.
int runStopClient();
/// Sends the console monitor `path` between two bracket lines, which it runs
/// as program text: no form is named A, so they reach no node and only the
/// script runs. Success means the three lines were delivered, nothing more. A
/// path is refused as for -send. Stops at the first line the monitor refuses.
int runFlashClient(const std::string& path);
