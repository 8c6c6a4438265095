// Event macro threads.
#include "event_macros.h"

#include <optional>

#include "thread_start.h"

EventMacros::~EventMacros() {
  std::lock_guard lock(mutex_);
  for (Run& run : runs_) {
    if (run.done) {
      run.thread.join();
    } else {
      run.thread.detach();
    }
  }
}

void EventMacros::reapFinished() {
  for (auto it = runs_.begin(); it != runs_.end();) {
    if (it->done) {
      // A finished run has left the lock for good, so joining here cannot wait on us.
      it->thread.join();
      it = runs_.erase(it);
    } else {
      ++it;
    }
  }
}

EventMacros::Start EventMacros::start(const std::string& name) {
  std::lock_guard lock(mutex_);
  reapFinished();
  if (running_ >= limit_) return Start::LimitReached;
  Run& run = runs_.emplace_back();
  std::optional<std::thread> thread = tryStartThread([this, &run, text = "(" + name + ")"] {
    try {
      runner_(text);
    } catch (...) {
      // A failing macro must not take the process down with it.
    }
    std::lock_guard done(mutex_);
    run.done = true;
    --running_;
    idle_.notify_all();
  });
  if (!thread) {
    runs_.pop_back();
    return Start::NoThread;
  }
  run.thread = std::move(*thread);
  ++running_;
  return Start::Started;
}

void EventMacros::waitAll() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0; });
  reapFinished();
}
