// Signal handling of the console monitor: interrupts halt in two steps, a
// terminate request halts and ends the program. The signals are blocked in
// every thread and taken by one watcher thread with sigwait, so no handler
// ever runs in the middle of another thread's work, and a signal reaches the
// watcher whatever the other threads are blocked in.
#include "interrupt_watcher.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <thread>

#include "coloured_line.h"
#include "monitor_texts.h"
#include "process_end.h"
#include "state.h"
#include "thread_start.h"

namespace {

using Clock = std::chrono::steady_clock;

/// A second signal closer than this to the halting one ends the program.
constexpr auto kHardKillWindow = std::chrono::seconds(2);

sigset_t watchedSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

// A terminate request comes from a service manager, `kill` or `timeout`,
// which wait for the program to end: it halts the scripts and ends at once.
[[noreturn]] void onTerminate() {
  stopExecution.raise();
  out.write(colouredLine(226, texts::kTerminate));
  endProcess(0);
}

/// lastCtrlC: the interrupt that last halted, none yet.
void onInterrupt(std::optional<Clock::time_point>& lastCtrlC) {
  Clock::time_point now = Clock::now();
  if (lastCtrlC && now - *lastCtrlC < kHardKillWindow) {
    out.write(colouredLine(196, texts::kHardKill));
    endProcess(0);
  }
  lastCtrlC = now;
  out.write(colouredLine(226, texts::kInterrupt));
  haltRelease.haltForOneSecond();
}

[[noreturn]] void watch(sigset_t signals) {
  std::optional<Clock::time_point> lastCtrlC;
  for (;;) {
    int signal = 0;
    if (::sigwait(&signals, &signal) != 0) continue;
    if (signal == SIGTERM) onTerminate();
    onInterrupt(lastCtrlC);
  }
}

}  // namespace

void startInterruptWatcher() {
  const sigset_t signals = watchedSignals();
  // Every thread started from here on inherits the blocked signals.
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  if (std::optional<std::thread> watcher = tryStartThread([signals] { watch(signals); })) {
    watcher->detach();
    return;
  }
  // Nobody would take them: the signals keep their own action, which ends the program.
  ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  reportThreadRefused(texts::kWhatSignalWatcher);
}
