// The timed halt: raising the halt flag and clearing it again 1 s later, shared
// by the interrupt watcher and the control port's "stop".
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

/// One thread that clears the halt flag when each pending release falls due.
/// Every halt has its own release, so an earlier one may clear the flag before
/// a later halt has lasted its full second. One thread serves them all, so a
/// flood of halts costs a queue entry each, not a thread each.
class HaltRelease {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kHaltDuration = std::chrono::seconds(1);

  HaltRelease() = default;
  HaltRelease(const HaltRelease&) = delete;
  HaltRelease& operator=(const HaltRelease&) = delete;
  ~HaltRelease();

  /// Stores 1 into the halt flag and schedules storing 0 one second from now.
  void haltForOneSecond();

 private:
  void serve();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Clock::time_point> releases_;  // due times, oldest first
  std::thread thread_;
  bool closing_ = false;
};
