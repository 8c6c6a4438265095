// The reply queue.
#include "reply_queue.h"

#include <algorithm>
#include <thread>

bool ReplyQueue::push(std::string line) {
  bool dropped = false;
  {
    std::lock_guard lock(mutex_);
    if (lines_.size() >= capacity_) {
      lines_.pop_front();
      dropped = true;
    }
    lines_.push_back(std::move(line));
    queued_.store(lines_.size(), std::memory_order_release);
  }
  ready_.notify_one();
  return dropped;
}

// Watching yields the processor at every look: on a busy machine the serial
// reader that is to deliver the line may need this very core.
void ReplyQueue::watchWhileEmpty(Clock::time_point until) const {
  while (queued_.load(std::memory_order_acquire) == 0 && Clock::now() < until) std::this_thread::yield();
}

std::optional<std::string> ReplyQueue::popUntil(Clock::time_point deadline) {
  watchWhileEmpty(std::min(deadline, Clock::now() + kWatchBeforeSleep));
  std::unique_lock lock(mutex_);
  if (!ready_.wait_until(lock, deadline, [&] { return !lines_.empty(); })) return std::nullopt;
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  queued_.store(lines_.size(), std::memory_order_relaxed);
  return line;
}

void ReplyQueue::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
  queued_.store(0, std::memory_order_relaxed);
}

size_t ReplyQueue::size() {
  std::lock_guard lock(mutex_);
  return lines_.size();
}
