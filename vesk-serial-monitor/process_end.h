// Ending the process from any thread while other threads still run.
#pragma once

/// Ends the process with `status` at once: no static destructors run, so threads
/// still at work (scripts, event macros, control-port connections, timers) never
/// see torn-down state. The console writer flushes every write, so nothing
/// written through it is lost.
[[noreturn]] void endProcess(int status);
