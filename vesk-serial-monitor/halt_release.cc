// The halt release timer thread.
#include "halt_release.h"

#include <optional>

#include "monitor_texts.h"
#include "state.h"
#include "thread_start.h"

HaltRelease::~HaltRelease() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void HaltRelease::haltForOneSecond() {
  stopExecution.raise();
  std::lock_guard lock(mutex_);
  releases_.push_back(Clock::now() + kHaltDuration);
  if (!thread_.joinable()) {
    // Without its thread the halt stays up until a run clears it, as after
    // EXIT; the next halt tries again.
    std::optional<std::thread> thread = tryStartThread([this] { serve(); });
    if (!thread) {
      releases_.pop_back();
      reportThreadRefused(texts::kWhatHaltRelease);
      return;
    }
    thread_ = std::move(*thread);
  }
  changed_.notify_all();
}

void HaltRelease::serve() {
  std::unique_lock lock(mutex_);
  while (!closing_) {
    if (releases_.empty()) {
      changed_.wait(lock);
      continue;
    }
    Clock::time_point due = releases_.front();
    if (Clock::now() < due) {
      changed_.wait_until(lock, due);
      continue;
    }
    releases_.pop_front();
    stopExecution.clear();
  }
}
