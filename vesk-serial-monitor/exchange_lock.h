// The node link's lock: one exchange with the node at a time (a command frame
// and the wait for its answer), handed from holder to holder in the order the
// turns were asked for.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

/// A lock whose waiters are served first come, first served: a holder that
/// gives the lock up and asks again at once goes behind those already waiting,
/// so no waiter waits for more than the turns ahead of it. A waiter whose stop
/// check fires gives its place up and goes without the lock.
class ExchangeLock {
 public:
  using StopCheck = bool (*)();

  /// Waits for the caller's turn (the waiter next in line watches for the
  /// hand-over awake for kWatchBeforeSleep first), looking at stopped every step; false, with
  /// no turn taken, when stopped says so first (also before any wait).
  bool acquire(StopCheck stopped, std::chrono::milliseconds step);
  /// Hands the lock to the first waiter, or frees it.
  void release();
  /// Turns asked for and not yet given.
  size_t waiting();

 private:
  /// One waiting turn, shared by the waiter and the holder that hands it over,
  /// so the holder can tell the waiter once it has let the mutex go.
  struct Waiter {
    std::condition_variable turn;
    std::atomic<bool> granted{false};
  };

  std::mutex mutex_;
  bool held_ = false;
  std::deque<std::shared_ptr<Waiter>> waiting_;
};
