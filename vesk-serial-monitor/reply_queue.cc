// The reply queue.
#include "reply_queue.h"

#include <algorithm>

#include "awake_watch.h"

bool ReplyQueue::push(std::string line) {
  bool dropped = false;
  size_t queued;
  {
    std::lock_guard lock(mutex_);
    if (lines_.size() >= capacity_) {
      lines_.pop_front();
      dropped = true;
    }
    lines_.push_back(std::move(line));
    queued = lines_.size();
  }
  // A watching wait is told only once the lock is free again: told sooner, it
  // would find the lock still held and sleep on it, and the reader would have
  // to wake it. A wait that slips in between may leave the count high for an
  // empty queue; that only ends the next watch early, and the next take sets
  // the count right again.
  queued_.store(queued, std::memory_order_release);
  ready_.notify_one();
  return dropped;
}

// Watching yields the processor now and then: on a busy machine the serial
// reader that is to deliver the line may need this very core.
void ReplyQueue::watchWhileEmpty(Clock::time_point until) const {
  watchAwake([this] { return queued_.load(std::memory_order_acquire) != 0; }, until);
}

std::optional<std::string> ReplyQueue::popUntil(Clock::time_point deadline, bool watch) {
  if (watch) watchWhileEmpty(std::min(deadline, Clock::now() + kWatchBeforeSleep));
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
