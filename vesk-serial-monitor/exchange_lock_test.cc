// The node link's lock: turns go in the order asked for, a stopped waiter gives
// its place up without holding up those behind it, and a holder that asks again
// at once never keeps a waiter out.
#include "exchange_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto kStep = 10ms;

/// Stop checks run on the asking thread, as a run's halt check does: each
/// thread has a number, and the one named here is stopped.
thread_local int asker = -1;
std::atomic<int> stoppedAsker{-2};
bool askerStopped() { return stoppedAsker == asker; }
bool never() { return false; }

/// Waits until done() holds; false after a generous time. Nothing tells of a
/// new waiter or of one that gave up, so this looks again every millisecond.
template <typename Done>
bool eventually(Done&& done) {
  for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST(ExchangeLock, TurnsGoInTheOrderAskedAndAStoppedWaiterGivesItsPlaceUp) {
  ExchangeLock lock;
  ASSERT_TRUE(lock.acquire(never, kStep));
  std::mutex orderMutex;
  std::vector<int> order;
  constexpr int kWaiters = 4;
  std::atomic<bool> ended[kWaiters] = {};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&, i] {
      asker = i;
      if (lock.acquire(askerStopped, kStep)) {
        {
          std::lock_guard guard(orderMutex);
          order.push_back(i);
        }
        lock.release();
      }
      ended[i] = true;
    });
    ASSERT_TRUE(eventually([&] { return lock.waiting() == static_cast<size_t>(i) + 1; }));
  }
  stoppedAsker = 1;
  EXPECT_TRUE(eventually([&] { return ended[1].load(); })) << "a stopped waiter ends its wait";
  EXPECT_EQ(lock.waiting(), 3u) << "and gives its place up";
  lock.release();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(order, (std::vector<int>{0, 2, 3})) << "in order, and without the stopped one";

  // A run already stopped never takes the lock, free as it is.
  asker = 7;
  stoppedAsker = 7;
  EXPECT_FALSE(lock.acquire(askerStopped, kStep));
  stoppedAsker = -2;
  EXPECT_TRUE(lock.acquire(askerStopped, kStep)) << "the refusal left the lock free";
  lock.release();
}

// Two busy runs (a script and an event macro stream) each ask again as soon as
// they let go. Whenever one of them sees the other waiting at the end of its
// turn, the next turn is the other's: a holder cannot take the lock back.
TEST(ExchangeLock, AHolderThatAsksAgainAtOnceCannotKeepAWaiterOut) {
  ExchangeLock lock;
  struct Turn {
    int taker;
    bool otherWaiting;
  };
  std::vector<Turn> turns;  // written only under the lock
  constexpr int kTurnsEach = 300;
  auto run = [&](int taker) {
    for (int i = 0; i < kTurnsEach; ++i) {
      ASSERT_TRUE(lock.acquire(never, kStep));
      std::this_thread::sleep_for(50us);  // its exchange
      turns.push_back({taker, lock.waiting() > 0});
      lock.release();
    }
  };
  std::thread a(run, 0), b(run, 1);
  a.join();
  b.join();
  size_t keptOut = 0, contended = 0;
  for (size_t k = 0; k + 1 < turns.size(); ++k) {
    if (!turns[k].otherWaiting) continue;
    ++contended;
    if (turns[k + 1].taker == turns[k].taker) ++keptOut;
  }
  EXPECT_EQ(keptOut, 0u) << "of " << contended << " turns with the other waiting";
  EXPECT_GT(contended, 0u) << "the two runs never met";
}

}  // namespace
