// The one-shot modes -send, -stop and -flash: clients of a running console
// monitor's control port. Each returns the program's exit status: 1, after a
// red line, when no monitor holds the port or the monitor refuses the
// connection (it belongs to another user).
#pragma once

#include <chrono>
#include <string>

/// How long a client, its lines written and its side shut, waits for the
/// monitor's answer: an end of stream for a served connection, a reset for a
/// refused one. The monitor gives it right after accepting; one that gives
/// none in time (stopped, or behind with accepting) serves the connection once
/// it comes to it, its client gone by then, so silence counts as served.
inline constexpr std::chrono::seconds kMonitorAnswerWait{3};

/// Injects the script file `path` into the console monitor, sent as an absolute
/// path; a `path` beginning with "(" is a program, sent as typed. A path holding
/// a line break is refused before anything is sent (status 1).
int runSendClient(const std::string& path);
/// Halts the console monitor's running scripts for 1 s.
int runStopClient();
/// Sends the console monitor `path` between two bracket lines, which it runs
/// as program text: no form is named A, so they reach no node and only the
/// script runs. Success means the three lines were delivered, nothing more. A
/// path holding a line break is refused as for -send.
int runFlashClient(const std::string& path);
