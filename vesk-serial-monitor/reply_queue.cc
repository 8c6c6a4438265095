// The reply queue.
#include "reply_queue.h"

bool ReplyQueue::push(std::string line) {
  bool dropped = false;
  {
    std::lock_guard lock(mutex_);
    if (lines_.size() >= capacity_) {
      lines_.pop_front();
      dropped = true;
    }
    lines_.push_back(std::move(line));
  }
  ready_.notify_one();
  return dropped;
}

std::optional<std::string> ReplyQueue::popUntil(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  if (!ready_.wait_until(lock, deadline, [&] { return !lines_.empty(); })) return std::nullopt;
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

void ReplyQueue::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

size_t ReplyQueue::size() {
  std::lock_guard lock(mutex_);
  return lines_.size();
}
