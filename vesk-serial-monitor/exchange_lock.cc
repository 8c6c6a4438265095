// The node link's first-come, first-served lock.
#include "exchange_lock.h"

#include <algorithm>

#include "awake_watch.h"

bool ExchangeLock::acquire(StopCheck stopped, std::chrono::milliseconds step) {
  if (stopped()) return false;
  std::unique_lock lock(mutex_);
  if (!held_) {  // nobody waits while the lock is free
    held_ = true;
    return true;
  }
  auto me = std::make_shared<Waiter>();
  waiting_.push_back(me);
  auto granted = [&me] { return me->granted.load(std::memory_order_acquire); };
  if (waiting_.size() == 1) {
    lock.unlock();
    if (watchAwake(granted, std::chrono::steady_clock::now() + kWatchBeforeSleep)) return true;
    lock.lock();
  }
  while (!granted()) {
    if (stopped()) {
      waiting_.erase(std::find(waiting_.begin(), waiting_.end(), me));
      return false;
    }
    me->turn.wait_for(lock, step);
  }
  return true;  // handed over by release: held_ stayed set throughout
}

void ExchangeLock::release() {
  std::shared_ptr<Waiter> next;
  {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) {
      held_ = false;
      return;
    }
    next = std::move(waiting_.front());
    waiting_.pop_front();
    next->granted.store(true, std::memory_order_release);
  }
  // Told once the mutex is free: told under it, the waiter would wake only to
  // wait for the mutex, and the hand-over would cost two wake-ups.
  next->turn.notify_one();
}

size_t ExchangeLock::waiting() {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}
