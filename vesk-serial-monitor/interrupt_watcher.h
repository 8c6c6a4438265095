// The console monitor's interrupt watcher: a first interrupt halts the running
// scripts for 1 s, a second within 2 s ends the program; a terminate signal
// halts the scripts and ends the program at once.
#pragma once

/// Registers for SIGINT and SIGTERM and serves them on a thread of its own for
/// the rest of the process. Call once, before other threads start.
void startInterruptWatcher();
