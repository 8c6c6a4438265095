// The reply queue's waits: a line pushed while the wait still watches or after
// it has gone to sleep is taken, and an empty queue holds the wait to its deadline.
#include "reply_queue.h"

#include <gtest/gtest.h>

#include <thread>

#include "testing/timed.h"

namespace {

using namespace std::chrono_literals;
using Clock = ReplyQueue::Clock;

TEST(ReplyQueue, WaitsTakeLinesPushedWhileWatchingOrSleeping) {
  const struct {
    const char* why;
    std::chrono::microseconds pushAfter;
  } cases[] = {
      {"pushed before the wait", 0us},
      {"pushed while the wait watches", ReplyQueue::kWatchBeforeSleep / 4},
      {"pushed once the wait sleeps", ReplyQueue::kWatchBeforeSleep * 20},
  };
  for (const auto& c : cases) {
    ReplyQueue queue(100);
    std::thread pusher([&] {
      std::this_thread::sleep_for(c.pushAfter);
      queue.push("ACK");
      queue.push("D:2:1");
    });
    if (c.pushAfter == 0us) pusher.join();
    EXPECT_EQ(queue.popUntil(Clock::now() + 10s), "ACK") << c.why;
    EXPECT_EQ(queue.popUntil(Clock::now() + 10s), "D:2:1") << c.why << ": first in, first out";
    if (pusher.joinable()) pusher.join();
    EXPECT_EQ(queue.size(), 0u) << c.why;
  }
}

TEST(ReplyQueue, AnEmptyQueueHoldsTheWaitToItsDeadline) {
  ReplyQueue queue(100);
  // A deadline inside the watching time and one well beyond it.
  for (auto wait : {std::chrono::microseconds(ReplyQueue::kWatchBeforeSleep / 2),
                    std::chrono::microseconds(ReplyQueue::kWatchBeforeSleep * 50)}) {
    std::optional<std::string> line;
    auto took = timed([&] { line = queue.popUntil(Clock::now() + wait); });
    EXPECT_EQ(line, std::nullopt);
    EXPECT_GE(took, wait);
    EXPECT_LT(took, wait + 2s);
  }
  queue.push("late");
  EXPECT_EQ(queue.popUntil(Clock::now() - 1s), "late") << "a queued line is taken even past the deadline";
}

}  // namespace
