// The node link as a user with a board meets it: every reply reaches the
// command that asked for it while event macros and other runs use the link,
// and after a command that ended without its answer; a halt ends every wait
// on the link, and a board that stops reading costs each frame a bounded
// time, never the monitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "node_link.h"
#include "testing/fake_node.h"
#include "testing/monitor_session.h"
#include "testing/quiet_line.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

const std::string kPrompt(kPromptText);
const std::string kFrameGivenUp = "[!] Node not reading: a frame waited 3 s for the line and was given up.";

std::unique_ptr<ProgramProcess> startMonitorOn(const std::string& port) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH, {"-port", port});
  EXPECT_TRUE(monitor) << "no prompt";
  return monitor;
}

size_t prompts(ProgramProcess& monitor) { return countOf(monitor.output(), kPrompt); }

/// A node that never answers, and a console monitor on its line.
struct SilentNode {
  SilentNode() {
    node.setSilent(true);
    monitor = startMonitorOn(node.path());
  }
  FakeNode node;
  std::unique_ptr<ProgramProcess> monitor;
};

/// A node that answers each command after a time of its own, as a board does.
FakeNode::Responder answering(std::function<std::pair<std::chrono::milliseconds, Strings>(const std::string&)> answer) {
  return [answer](const std::string& command) {
    auto [after, lines] = answer(command);
    std::this_thread::sleep_for(after);  // the node is busy with the command
    return lines;
  };
}

/// The node reports one event line at a steady rate while the object lives.
class EventStream {
 public:
  EventStream(FakeNode& node, std::string line, std::chrono::milliseconds every)
      : thread_([this, &node, line = std::move(line), every] {
          std::unique_lock lock(mutex_);
          while (!stopped_.wait_for(lock, every, [this] { return ended_; })) node.send(line);
        }) {}
  ~EventStream() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    stopped_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool ended_ = false;
  std::thread thread_;
};

// A script reads a sensor while an event macro, fired 30 times a second,
// writes a pin: each READ gets the value the node answered it with, although
// the macros' acknowledgement waits run all the time beside it.
TEST(NodeLinkTest, EveryReadGetsItsAnswerWhileEventMacrosWrite) {
  FakeNode node;
  node.setResponder(answering([](const std::string& command) -> std::pair<std::chrono::milliseconds, Strings> {
    if (command == "R A 0 0") return {20ms, {"A:0:512"}};
    return {30ms, {"ACK"}};
  }));
  auto monitor = startMonitorOn(node.path());
  ASSERT_TRUE(monitor);
  printedUpToNextPrompt(*monitor, [&] { monitor->writeInput("(DEFUN M2 () (WRITE D 13 1))(ON-EVENT 2 1 \"M2\")\n"); });
  ASSERT_EQ(node.commands(), Strings{"E D 2 1 0"});
  constexpr size_t kReads = 40;
  {
    EventStream events(node, "EVT:D:2:1\n", 33ms);
    monitor->writeInput("(FOR i 0 " + std::to_string(kReads) + " (LOG rd (READ A 0)))\n");
    ASSERT_TRUE(monitor->waitForOutput("[LOG] rd ", 300s, kReads));
  }
  EXPECT_EQ(countOf(monitor->output(), "[LOG] rd 512 "), kReads) << monitor->output();
  const Strings sent = node.commands();
  auto firstRead = std::find(sent.begin(), sent.end(), "R A 0 0");
  auto lastRead = std::find(sent.rbegin(), sent.rend(), "R A 0 0").base();
  EXPECT_GE(std::count(firstRead, lastRead, "W D 13 1 0"), static_cast<long>(kReads))
      << "the macros wrote between the reads";
}

// Lines that came before a command answered nobody on the link then: they are
// set aside, so the command waits for its own answer.
TEST(NodeLinkTest, LinesQueuedBeforeACommandDoNotAnswerIt) {
  struct Case {
    const char* why;
    std::function<std::pair<std::chrono::milliseconds, Strings>(const std::string&)> node;
    std::string script;
    std::string logged;
    Clock::duration atLeast;
  } cases[] = {
      {"an acknowledgement after its deadline",
       [](const std::string& c) -> std::pair<std::chrono::milliseconds, Strings> {
         if (c == "V S 9 90 0") return {1200ms, {"ACK"}};
         return {0ms, {}};
       },
       "(DO (SERVO 9 90) (DELAY 500) (SERVO 9 91) (LOG done))", "[LOG] done ", 2 * kAckWait + 500ms},
      {"acknowledgements of batch frames",
       [](const std::string& c) -> std::pair<std::chrono::milliseconds, Strings> {
         if (c == "W D 13 1 0") return {0ms, {"ACK"}};
         return {0ms, {}};
       },
       "(DO (BATCH-BEGIN) (WRITE D 13 1) (WRITE D 13 1) (WRITE D 13 1) (BATCH-END) (DELAY 300) (SERVO 9 90) (LOG done))",
       "[LOG] done ", kAckWait + 300ms},
      {"node text holding two colons",
       [](const std::string& c) -> std::pair<std::chrono::milliseconds, Strings> {
         if (c == "W D 13 1 0") return {0ms, {"ACK", "Clock 12:30:05"}};
         if (c == "R A 0 0") return {100ms, {"A:0:512"}};
         return {0ms, {}};
       },
       "(DO (WRITE D 13 1) (DELAY 300) (LOG rd (READ A 0)))", "[LOG] rd 512 ", 300ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeNode node;
    node.setResponder(answering(c.node));
    auto monitor = startMonitorOn(node.path());
    ASSERT_TRUE(monitor);
    const Clock::time_point start = Clock::now();
    monitor->writeInput(c.script + "\n");
    ASSERT_TRUE(monitor->waitForOutput("[LOG] ", 30s)) << monitor->output();
    EXPECT_GE(Clock::now() - start, c.atLeast) << "a queued line answered the command";
    EXPECT_NE(monitor->output().find(c.logged), std::string::npos) << monitor->output();
  }
}

// An exchange that ends without its answer (a stop in the middle of a read, a
// reply after its deadline) leaves that answer owed: up to two deadlines after
// its frame it answers no later command, and later than that at most one.

/// A node that answers each frame on its own time while it reads on.
using TimedAnswer = FakeNode::TimedAnswer;

/// The node works one frame at a time, as firmware does: it takes a frame up
/// once it has answered the one before, and works on it for the time that
/// answer gives.
FakeNode::TimedResponder oneFrameAtATime(FakeNode::TimedResponder answer) {
  auto busyUntil = std::make_shared<Clock::time_point>();  // on the node's thread alone
  return [answer = std::move(answer), busyUntil](const std::string& command) {
    TimedAnswer timed = answer(command);
    const Clock::time_point now = Clock::now();
    *busyUntil = std::max(*busyUntil, now) + timed.after;
    timed.after = std::chrono::ceil<std::chrono::milliseconds>(*busyUntil - now);
    return timed;
  };
}

/// The pin of the pin read "R A <pin> 0".
std::string pinOf(const std::string& command) { return command.substr(4, command.find(' ', 4) - 4); }

/// Answers the read of pin p with the value p after work[p - 1]; the last
/// entry serves the pins after it.
FakeNode::TimedResponder pinReads(std::vector<std::chrono::milliseconds> work) {
  return [work = std::move(work)](const std::string& command) -> TimedAnswer {
    const std::string pin = pinOf(command);
    return {work[std::min<size_t>(std::stoul(pin) - 1, work.size() - 1)], {"A:" + pin + ":" + pin}};
  };
}

/// The value each "(LOG rd i (READ A i))" logged, for i from 1 to reads; -1
/// where the read logged nothing.
std::vector<int64_t> loggedReads(const std::string& out, int reads) {
  std::vector<int64_t> values(reads, -1);
  for (int read = 1; read <= reads; ++read) {
    const std::string tag = "[LOG] rd " + std::to_string(read) + " ";
    const size_t at = out.find(tag);
    if (at == std::string::npos) continue;
    const char* first = out.data() + at + tag.size();
    std::from_chars(first, out.data() + out.size(), values[read - 1]);
  }
  return values;
}

// A console loop reads pin 5; a stop ends the loop while a read awaits its
// answer, and a run at once reads pin 6. The answer the stop cut off answers
// nobody, also when it comes after the deadline, as long as it comes within
// two deadlines of its frame.
TEST(NodeLinkTest, AReadAfterAStopGetsItsOwnPinsValue) {
  const struct {
    const char* why;
    std::chrono::milliseconds answerAfter;  // pin 5's answer, after its frame
    std::chrono::milliseconds stopAfter;    // the stop, after the frame of the read it cuts
  } cases[] = {
      {"an answer within the deadline", 200ms, 0ms},
      {"an answer after the deadline, cut off early", kReadWait * 3 / 2, 100ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeNode node;
    node.setTimedResponder(oneFrameAtATime([&c](const std::string& command) -> TimedAnswer {
      if (command == "R A 5 0") return {c.answerAfter, {"A:5:55"}};
      if (command == "R A 6 0") return {20ms, {"A:6:66"}};
      return {0ms, {"ACK"}};
    }));
    auto monitor = startMonitorOn(node.path());
    ASSERT_TRUE(monitor);
    ControlConnection connection;
    constexpr size_t kRounds = 4;
    for (size_t round = 1; round <= kRounds; ++round) {
      const size_t sent = node.commands().size();
      monitor->writeInput("(FOR i 0 1000000 (READ A 5))\n");
      ASSERT_TRUE(node.waitForCommands(sent + 2, 30s)) << "a read of pin 5 awaits its answer";
      std::this_thread::sleep_until(node.lastFrameTime() + c.stopAfter);
      connection.send("stop\nrun (LOG r6 (READ A 6))\n");
      ASSERT_TRUE(monitor->waitForOutput("[LOG] r6 ", 30s, round)) << monitor->output();
    }
    EXPECT_EQ(countOf(monitor->output(), "[LOG] r6 66 "), kRounds) << monitor->output();
  }
}

// Reads of pins 1, 2, ... back to back against a node whose first answer is
// late: that read gets no answer in time and gives 0. The late answer answers
// at most one later read, the second: every read from ownFrom on reads its
// own pin.
TEST(NodeLinkTest, ALateAnswerAnswersAtMostOneLaterRead) {
  const struct {
    const char* why;
    std::vector<std::chrono::milliseconds> work;  // the node's, for each read
    int reads;
    int ownFrom;
  } cases[] = {
      {"within two deadlines, then in time", {kReadWait + 200ms, kReadWait - 200ms}, 8, 2},
      {"after two deadlines, then ever closer to the deadline", {1100ms, 520ms, 480ms, 0ms}, 4, 3},
      {"after two deadlines, then at once", {1200ms, 0ms}, 20, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeNode node;
    node.setTimedResponder(oneFrameAtATime(pinReads(c.work)));
    auto monitor = startMonitorOn(node.path());
    ASSERT_TRUE(monitor);
    monitor->writeInput("(FOR i 1 " + std::to_string(c.reads + 1) + " (LOG rd i (READ A i)))\n");
    ASSERT_TRUE(monitor->waitForOutput("[LOG] rd ", 60s, c.reads)) << monitor->output();
    const std::vector<int64_t> values = loggedReads(monitor->output(), c.reads);
    EXPECT_EQ(values[0], 0) << "the first read ran to its deadline\n" << monitor->output();
    for (int read = c.ownFrom; read <= c.reads; ++read) {
      EXPECT_EQ(values[read - 1], read) << "read " << read << "\n" << monitor->output();
    }
  }
}

// A node that never answers the first read and answers every later one at
// once: the second read cannot tell whether the line it took was its own
// answer or the first read's, so the third waits for one more answer, once.
TEST(NodeLinkTest, AnAnswerThatNeverComesCostsOneMoreOwedWaitOnce) {
  FakeNode node;
  node.setTimedResponder([](const std::string& command) -> TimedAnswer {
    if (command == "R A 1 0") return {0ms, {}};
    return {0ms, {"A:" + pinOf(command) + ":" + pinOf(command)}};
  });
  auto monitor = startMonitorOn(node.path());
  ASSERT_TRUE(monitor);
  constexpr int kReads = 10;
  const Clock::time_point start = Clock::now();
  monitor->writeInput("(DO (FOR i 1 " + std::to_string(kReads + 1) + " (LOG rd i (READ A i))) (LOG done))\n");
  ASSERT_TRUE(monitor->waitForOutput("[LOG] done", 60s)) << monitor->output();
  const Clock::duration took = Clock::now() - start;
  // The first read's deadline and the wait for its answer, then two deadlines
  // for the answer the second read may still owe.
  EXPECT_GE(took, 4 * kReadWait) << "the third read did not wait for the second read's answer";
  EXPECT_LT(took, 4 * kReadWait + 3 * kReadWait) << "the missing answer cost more than once";
  const std::vector<int64_t> values = loggedReads(monitor->output(), kReads);
  for (int read = 1; read <= kReads; ++read) EXPECT_EQ(values[read - 1], read == 1 ? 0 : read) << "read " << read;
}

// A node that never answers: each command after the first waits out the answer
// owed to the one before, then its own; two deadlines, and no more.
TEST(NodeLinkTest, ANodeThatNeverAnswersCostsTwoDeadlinesPerCommand) {
  const struct {
    const char* why;
    std::string form;
    std::chrono::milliseconds deadline;
    int commands;
    Clock::duration atMost;
  } cases[] = {
      {"a pin read", "(READ A 5)", kReadWait, 10, 12s},
      {"an acknowledged command", "(SERVO 9 90)", kAckWait, 3, 6500ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    SilentNode silent;
    ASSERT_TRUE(silent.monitor);
    std::string script = "(DO";
    for (int i = 0; i < c.commands; ++i) script += " " + c.form;
    const Clock::time_point start = Clock::now();
    silent.monitor->writeInput(script + " (LOG done))\n");
    ASSERT_TRUE(silent.monitor->waitForOutput("[LOG] done", 60s)) << silent.monitor->output();
    const Clock::duration took = Clock::now() - start;
    EXPECT_GE(took, (2 * c.commands - 1) * c.deadline) << "a command went out while an answer was owed";
    EXPECT_LE(took, c.atMost) << "a command waited more than two deadlines";
    EXPECT_EQ(silent.node.commands().size(), static_cast<size_t>(c.commands));
  }
}

// Against a node that never answers, a stop ends a wait for the node at once
// rather than at its end, and the halted run sends nothing more.
TEST(NodeLinkTest, AStopEndsAWaitForTheNodeLongBeforeItsEnd) {
  const struct {
    const char* why;
    std::string script;  // "(LOG waiting)" stands just before the form that waits
    Strings commands;    // the frames out when it waits, and all there are
    std::chrono::milliseconds wait;
  } cases[] = {
      {"an acknowledgement", "(DO (LOG waiting) (SERVO 9 90) (LOG after))", {"V S 9 90 0"}, kAckWait},
      {"the answer owed to the read before", "(DO (READ A 5) (LOG waiting) (READ A 6) (LOG after))", {"R A 5 0"},
       kReadWait},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    SilentNode silent;
    ASSERT_TRUE(silent.monitor);
    ControlConnection runner, stopper;
    const size_t before = prompts(*silent.monitor);
    runner.send("run " + c.script + "\n");
    ASSERT_TRUE(silent.monitor->waitForOutput("[LOG] waiting", 30s)) << silent.monitor->output();
    ASSERT_TRUE(silent.node.waitForCommands(c.commands.size(), 30s));
    const Clock::time_point stoppedAt = Clock::now();
    stopper.send("stop\n");
    // The stop's own prompt, and the one at the end of the run.
    ASSERT_TRUE(silent.monitor->waitForOutput(kPrompt, 30s, before + 2));
    EXPECT_LT(Clock::now() - stoppedAt, c.wait / 2) << "the wait ran on after the stop";
    EXPECT_EQ(silent.node.commands(), c.commands);
    EXPECT_EQ(silent.monitor->output().find("[LOG] after"), std::string::npos);
  }
}

// A board that stops reading its line (a hung firmware with a native USB
// port): a batch of writes fills the line. Each frame it cannot take is given
// up after the bound with one red line; a stop ends the writing run and a run
// waiting for the link at once; later runs still return, and the monitor
// serves on.
TEST(NodeLinkTest, ABoardThatStopsReadingCostsEachFrameABoundedTimeAndAHaltEndsItsWaits) {
  QuietLine line;
  auto monitor = startMonitorOn(line.path());
  ASSERT_TRUE(monitor);
  ControlConnection batch, asker, stopper, later;
  batch.send("run (DO (BATCH-BEGIN) (FOR i 0 200000 (WRITE D 13 1)) (LOG batch-done))\n");
  ASSERT_TRUE(monitor->waitForOutput(kFrameGivenUp, 120s));
  asker.send("run (DO (LOG asking) (SERVO 9 1) (LOG served))\n");
  ASSERT_TRUE(monitor->waitForOutput("[LOG] asking", 30s));

  const size_t before = prompts(*monitor);
  const Clock::time_point stoppedAt = Clock::now();
  stopper.send("stop\n");
  // The stop's own prompt, and one at the end of each run.
  ASSERT_TRUE(monitor->waitForOutput(kPrompt, 30s, before + 3)) << monitor->output();
  EXPECT_LT(Clock::now() - stoppedAt, kFrameStallLimit) << "a halted run waited for the line";
  EXPECT_EQ(countOf(monitor->output(), kFrameGivenUp), 1u) << "a halted write gives nothing up";

  // Batch mode is still on (the halted run never ended it): the later write
  // waits for its frame alone.
  const Clock::time_point start = Clock::now();
  later.send("run (DO (WRITE D 2 1) (LOG write2-done))\n");
  ASSERT_TRUE(monitor->waitForOutput("[LOG] write2-done", 60s));
  EXPECT_GE(Clock::now() - start, kFrameStallLimit);
  EXPECT_EQ(countOf(monitor->output(), kFrameGivenUp), 2u);
  later.send("run (LOG still-serving)\n");
  ASSERT_TRUE(monitor->waitForOutput("[LOG] still-serving", 30s));
  EXPECT_EQ(monitor->output().find("[LOG] batch-done"), std::string::npos);
  EXPECT_EQ(monitor->output().find("[LOG] served"), std::string::npos);
}

}  // namespace
