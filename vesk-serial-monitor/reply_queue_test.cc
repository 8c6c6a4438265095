// The reply queue's waits: a line pushed while the wait still watches or after
// it has gone to sleep is taken, and an empty queue holds the wait to its deadline.
#include "reply_queue.h"

#include <gtest/gtest.h>

#include <thread>

#include "awake_watch.h"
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
      {"pushed while the wait watches", kWatchBeforeSleep / 4},
      {"pushed once the wait sleeps", kWatchBeforeSleep * 20},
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

// The node link's rhythm: each answer is pushed just as the wait for it begins,
// so hand-overs land while the wait watches, while it takes the lock and while
// it sleeps. Every line must reach its wait, in turn; a lost hand-over shows as
// a wait that runs to its deadline.
TEST(ReplyQueue, LinesHandedOverInTurnAreEachTaken) {
  constexpr int kTurns = 2000;
  ReplyQueue requests(100), answers(100);
  std::thread node([&] {
    while (std::optional<std::string> request = requests.popUntil(Clock::now() + 10s)) {
      if (*request == "end") return;
      answers.push("ACK " + *request);
    }
  });
  int taken = 0;
  for (; taken < kTurns; ++taken) {
    requests.push(std::to_string(taken));
    std::optional<std::string> answer = answers.popUntil(Clock::now() + 10s);
    if (answer != "ACK " + std::to_string(taken)) {
      ADD_FAILURE() << "turn " << taken << " took " << answer.value_or("nothing");
      break;
    }
  }
  requests.push("end");
  node.join();
  EXPECT_EQ(taken, kTurns);
  EXPECT_EQ(answers.size(), 0u);
}

TEST(ReplyQueue, AnEmptyQueueHoldsTheWaitToItsDeadline) {
  ReplyQueue queue(100);
  // A deadline inside the watching time and one well beyond it.
  for (auto wait : {std::chrono::microseconds(kWatchBeforeSleep / 2),
                    std::chrono::microseconds(kWatchBeforeSleep * 50)}) {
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
