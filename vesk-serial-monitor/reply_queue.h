// The reply queue: lines from the node for the node link's waits, first in first out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

/// A bounded FIFO of reply lines. Each line goes to the first wait that takes it.
/// When full, a new line pushes out the oldest one, so the serial reader never blocks.
class ReplyQueue {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ReplyQueue(size_t capacity) : capacity_(capacity) {}

  /// Appends a line; returns true when the oldest line was dropped to make room.
  bool push(std::string line);
  /// Takes the oldest line, waiting until deadline; nullopt when it passes first.
  std::optional<std::string> popUntil(Clock::time_point deadline);
  void clear();
  size_t size();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> lines_;
  size_t capacity_;
};
