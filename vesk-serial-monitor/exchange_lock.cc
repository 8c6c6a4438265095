// The node link's first-come, first-served lock.
#include "exchange_lock.h"

#include <algorithm>

bool ExchangeLock::acquire(StopCheck stopped, std::chrono::milliseconds step) {
  if (stopped()) return false;
  std::unique_lock lock(mutex_);
  if (!held_ && waiting_.empty()) {
    held_ = true;
    return true;
  }
  Waiter me;
  waiting_.push_back(&me);
  while (!me.granted) {
    if (stopped()) {
      waiting_.erase(std::find(waiting_.begin(), waiting_.end(), &me));
      return false;
    }
    me.turn.wait_for(lock, step);
  }
  return true;  // handed over by release: held_ stayed set throughout
}

void ExchangeLock::release() {
  std::lock_guard lock(mutex_);
  if (waiting_.empty()) {
    held_ = false;
    return;
  }
  Waiter* next = waiting_.front();
  waiting_.pop_front();
  next->granted = true;
  // Told under the lock: the waiter's turn lives on its stack, and it can see
  // granted, and return, only once the lock is free.
  next->turn.notify_one();
}

size_t ExchangeLock::waiting() {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}
