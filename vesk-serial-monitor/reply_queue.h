// The reply queue: lines from the node for the node link's waits, first in first out.
#pragma once

#include <atomic>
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
  /// watch: watch the queue awake for kWatchBeforeSleep first (false when a wait goes
  /// on from an earlier popUntil, which already watched).
  std::optional<std::string> popUntil(Clock::time_point deadline, bool watch = true);
  void clear();
  size_t size();

 private:
  /// Returns once a line is queued, or when until has passed.
  void watchWhileEmpty(Clock::time_point until) const;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> lines_;
  /// lines_.size() for a watching wait, read without the lock; told after the
  /// lock is released, so for a moment it may run behind or, rarely, stay high.
  std::atomic<size_t> queued_{0};
  size_t capacity_;
};
