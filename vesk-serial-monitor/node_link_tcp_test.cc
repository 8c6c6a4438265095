// The node link as a user with a board meets it: every reply reaches the
// command that asked for it while event macros and other runs use the link,
// and after a command that ended without its answer; a halt ends every wait
// on the link, and a board that stops reading costs each frame a bounded
// time, never the monitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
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

// Against a node that never answers, a halt ends the acknowledgement wait at
// once rather than at its deadline, and the run goes no further.
TEST(NodeLinkTest, AHaltEndsAWaitForTheNodeLongBeforeItsDeadline) {
  FakeNode node;
  node.setSilent(true);
  auto monitor = startMonitorOn(node.path());
  ASSERT_TRUE(monitor);
  ControlConnection runner, stopper;
  const size_t before = prompts(*monitor);
  runner.send("run (DO (SERVO 9 90) (LOG after))\n");
  ASSERT_TRUE(node.waitForCommands(1, 30s));
  const Clock::time_point sent = node.lastFrameTime();
  stopper.send("stop\n");
  // The stop's own prompt, and the one at the end of the run.
  ASSERT_TRUE(monitor->waitForOutput(kPrompt, 30s, before + 2));
  EXPECT_LT(Clock::now() - sent, kAckWait / 2) << "the wait ran on after the halt";
  EXPECT_EQ(monitor->output().find("[LOG] after"), std::string::npos);
}

// An exchange that ends without its answer (a stop in the middle of a read, a
// reply after its deadline) leaves that answer owed: it must answer no later
// command, however the node's answers fall.

/// A node that answers each frame on its own time while it reads on.
using TimedAnswer = FakeNode::TimedAnswer;

// A console loop reads pin 5, which the node answers after 200 ms; a stop ends
// the loop while a read awaits its answer, and a run at once reads pin 6.
TEST(NodeLinkTest, AReadAfterAStopGetsItsOwnPinsValue) {
  FakeNode node;
  node.setTimedResponder([](const std::string& command) -> TimedAnswer {
    if (command == "R A 5 0") return {200ms, {"A:5:55"}};
    if (command == "R A 6 0") return {20ms, {"A:6:66"}};
    return {0ms, {"ACK"}};
  });
  auto monitor = startMonitorOn(node.path());
  ASSERT_TRUE(monitor);
  ControlConnection connection;
  constexpr size_t kRounds = 4;
  for (size_t round = 1; round <= kRounds; ++round) {
    const size_t sent = node.commands().size();
    monitor->writeInput("(FOR i 0 1000000 (READ A 5))\n");
    ASSERT_TRUE(node.waitForCommands(sent + 2, 30s)) << "a read of pin 5 awaits its answer";
    connection.send("stop\nrun (LOG r6 (READ A 6))\n");
    ASSERT_TRUE(monitor->waitForOutput("[LOG] r6 ", 30s, round)) << monitor->output();
  }
  EXPECT_EQ(countOf(monitor->output(), "[LOG] r6 66 "), kRounds) << monitor->output();
}

// Only the first read's answer comes late (after its deadline, before two
// deadlines have passed), and so before the next frame's answer would come;
// every later read gets its own frame's answer.
TEST(NodeLinkTest, ALateAnswerAnswersNoLaterRead) {
  FakeNode node;
  int frames = 0;  // the node's own count, on its thread
  node.setTimedResponder([&frames](const std::string&) -> TimedAnswer {
    ++frames;
    return {frames == 1 ? kReadWait + 200ms : kReadWait - 200ms, {"A:5:" + std::to_string(frames)}};
  });
  auto monitor = startMonitorOn(node.path());
  ASSERT_TRUE(monitor);
  constexpr int kReads = 8;
  monitor->writeInput("(FOR i 0 " + std::to_string(kReads) + " (LOG rd (+ i 1) (READ A 5)))\n");
  ASSERT_TRUE(monitor->waitForOutput("[LOG] rd ", 60s, kReads)) << monitor->output();
  const std::string out = monitor->output();
  EXPECT_NE(out.find("[LOG] rd 1 0 "), std::string::npos) << "the first read ran to its deadline\n" << out;
  for (int read = 2; read <= kReads; ++read) {
    const std::string own = "[LOG] rd " + std::to_string(read) + " " + std::to_string(read) + " ";
    EXPECT_NE(out.find(own), std::string::npos) << own << "\n" << out;
  }
}

// A node that never answers: each command after the first waits out the answer
// owed to the one before, then its own; two deadlines, and no more.
TEST(NodeLinkTest, ANodeThatNeverAnswersCostsTwoDeadlinesPerCommand) {
  const struct {
    const char* why;
    std::string form;
    std::chrono::milliseconds deadline;
  } cases[] = {
      {"a pin read", "(READ A 5)", kReadWait},
      {"an acknowledged command", "(SERVO 9 90)", kAckWait},
  };
  constexpr int kCommands = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeNode node;
    node.setSilent(true);
    auto monitor = startMonitorOn(node.path());
    ASSERT_TRUE(monitor);
    std::string script = "(DO";
    for (int i = 0; i < kCommands; ++i) script += " " + c.form;
    const Clock::time_point start = Clock::now();
    monitor->writeInput(script + " (LOG done))\n");
    ASSERT_TRUE(monitor->waitForOutput("[LOG] done", 60s)) << monitor->output();
    const Clock::duration took = Clock::now() - start;
    EXPECT_GE(took, (2 * kCommands - 1) * c.deadline) << "a command went out while an answer was owed";
    EXPECT_LT(took, 2 * kCommands * c.deadline + c.deadline / 2) << "a command waited more than two deadlines";
    EXPECT_EQ(node.commands().size(), static_cast<size_t>(kCommands));
  }
}

// A stop ends the wait for an owed answer at once, and the halted run sends
// nothing more.
TEST(NodeLinkTest, AStopEndsTheWaitForAnOwedAnswer) {
  FakeNode node;
  node.setSilent(true);
  auto monitor = startMonitorOn(node.path());
  ASSERT_TRUE(monitor);
  ControlConnection runner, stopper;
  const size_t before = prompts(*monitor);
  runner.send("run (DO (READ A 5) (LOG owing) (READ A 6) (LOG after))\n");
  ASSERT_TRUE(monitor->waitForOutput("[LOG] owing", 30s)) << monitor->output();
  const Clock::time_point stoppedAt = Clock::now();
  stopper.send("stop\n");
  // The stop's own prompt, and the one at the end of the run.
  ASSERT_TRUE(monitor->waitForOutput(kPrompt, 30s, before + 2));
  EXPECT_LT(Clock::now() - stoppedAt, kReadWait / 2) << "the owed wait ran on after the stop";
  EXPECT_EQ(node.commands(), Strings{"R A 5 0"});
  EXPECT_EQ(monitor->output().find("[LOG] after"), std::string::npos);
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
