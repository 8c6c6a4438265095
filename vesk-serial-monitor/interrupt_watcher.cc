// Signal handling of the console monitor on an Asio signal set: interrupts
// halt in two steps, a terminate request halts and ends the program.
#include "interrupt_watcher.h"

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <csignal>
#include <memory>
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

/// Owns the signal set; lives for the rest of the process once started.
class InterruptWatcher {
 public:
  InterruptWatcher() : signals_(io_, SIGINT, SIGTERM) {}

  void run() {
    awaitSignal();
    if (std::optional<std::thread> watcher = tryStartThread([this] { io_.run(); })) {
      watcher->detach();
    } else {
      reportThreadRefused(texts::kWhatSignalWatcher);
    }
  }

 private:
  void awaitSignal() {
    signals_.async_wait([this](const asio::error_code& ec, int signal) {
      if (ec) return;
      if (signal == SIGTERM) onTerminate();
      onInterrupt();
      awaitSignal();
    });
  }

  // A terminate request comes from a service manager, `kill` or `timeout`,
  // which wait for the program to end: it halts the scripts and ends at once.
  [[noreturn]] void onTerminate() {
    stopExecution.raise();
    out.write(colouredLine(226, texts::kTerminate));
    endProcess(0);
  }

  void onInterrupt() {
    Clock::time_point now = Clock::now();
    if (lastCtrlC_ && now - *lastCtrlC_ < kHardKillWindow) {
      out.write(colouredLine(196, texts::kHardKill));
      endProcess(0);
    }
    lastCtrlC_ = now;
    out.write(colouredLine(226, texts::kInterrupt));
    haltRelease.haltForOneSecond();
  }

  asio::io_context io_;
  asio::signal_set signals_;
  std::optional<Clock::time_point> lastCtrlC_;  // the signal that last halted; none yet
};

}  // namespace

void startInterruptWatcher() {
  // Never destroyed: its thread serves signals until the process ends.
  auto* watcher = new InterruptWatcher();
  watcher->run();
}
