// Halts as the user of a console monitor meets them: a halt ends every run that
// was going when it came, even when a new run clears the flag at once; loop
// control stays with its run; every wait ends at a halt, and a halted run sends
// the node nothing more.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "testing/fake_node.h"
#include "testing/monitor_session.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const std::string kPrompt(kPromptText);

std::unique_ptr<ProgramProcess> startMonitor(std::vector<std::string> extra = {}) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH, std::move(extra));
  EXPECT_TRUE(monitor) << "no prompt";
  return monitor;
}

size_t prompts(ProgramProcess& monitor) { return countOf(monitor.output(), kPrompt); }

// The console's endless loop ends although a control-port run, started right
// after the stop on the same connection, clears the flag before the loop looks
// at it again.
TEST(HaltTest, AStopEndsTheRunsGoingThenEvenWhenANewRunFollowsAtOnce) {
  FakeNode node;
  auto monitor = startMonitor({"-port", node.path()});
  ASSERT_TRUE(monitor);
  monitor->writeInput("(WHILE 1 (WRITE D 13 1) (DELAY 200))\n");
  ASSERT_TRUE(node.waitForCommands(1, seconds(30)));
  const size_t before = prompts(*monitor);
  ControlConnection runner;
  runner.send("stop\nrun (DO)\n");
  // One prompt after the stop, one after the new run, one when the console's line has ended.
  ASSERT_TRUE(monitor->waitForOutput(kPrompt, seconds(10), before + 3)) << "the console's loop runs on";
  const size_t sent = node.commands().size();
  // The new run works, and the old loop has sent nothing since it ended.
  runner.send("run (WRITE D 12 1)\n");
  ASSERT_TRUE(node.waitForCommands(sent + 1, seconds(30)));
  EXPECT_EQ(node.commands().back(), "W D 12 1 0");
  EXPECT_EQ(node.commands().size(), sent + 1);
}

// BREAK from a control-port run leaves the console's counted loop alone.
TEST(HaltTest, BreakAndContinueActOnTheLoopsOfTheirOwnRunOnly) {
  auto monitor = startMonitor();
  ASSERT_TRUE(monitor);
  monitor->writeInput("(DO (LOG counting) (FOR k 0 30 (SET last k) (DELAY 100)) (LOG counted last))\n");
  ASSERT_TRUE(monitor->waitForOutput("[LOG] counting", seconds(30)));
  ControlConnection meddler;
  for (int i = 0; i < 10; ++i) meddler.send("run (DO (BREAK) (CONTINUE))\n");
  ASSERT_TRUE(monitor->waitForOutput("[LOG] counted", seconds(30)));
  EXPECT_NE(monitor->output().find("[LOG] counted 29 "), std::string::npos) << monitor->output();
}

// A long DLY-US ends at a halt, and nothing after it in the line runs.
TEST(HaltTest, DlyUsEndsAtAHalt) {
  auto monitor = startMonitor();
  ASSERT_TRUE(monitor);
  monitor->writeInput("(DO (LOG sleeping) (DLY-US 600000000) (LOG woke))\n");
  ASSERT_TRUE(monitor->waitForOutput("[LOG] sleeping", seconds(30)));
  const size_t before = prompts(*monitor);
  monitor->signal(SIGINT);
  ASSERT_TRUE(monitor->waitForOutput(kPrompt, seconds(10), before + 1)) << "DLY-US sleeps on";
  EXPECT_EQ(monitor->output().find("[LOG] woke"), std::string::npos);
}

// Against a late or silent node, the loop of two-frame forms ends at the halt
// that comes while the first frame waits for its answer: no frame follows,
// although the waits would outlast the 1 s release.
TEST(HaltTest, AHaltedRunSendsNoFurtherFrameAndItsLoopEnds) {
  const struct {
    const char* name;
    std::chrono::milliseconds answerDelay;
    bool silent;
  } nodes[] = {{"late node", milliseconds(800), false}, {"silent node", milliseconds(0), true}};
  for (const auto& n : nodes) {
    SCOPED_TRACE(n.name);
    FakeNode node;
    node.setAnswerDelay(n.answerDelay);
    node.setSilent(n.silent);
    auto monitor = startMonitor({"-port", node.path()});
    ASSERT_TRUE(monitor);
    monitor->writeInput("(FOR i 0 30 (NEO-SET 1 2 3 4))\n");
    ASSERT_TRUE(node.waitForCommands(1, seconds(30)));
    const size_t before = prompts(*monitor);
    const size_t sentBeforeHalt = node.commands().size();
    // The halt comes over the control port: it prints a prompt of its own, and
    // the end of the loop the next one.
    ControlConnection stopper;
    stopper.send("stop\n");
    ASSERT_TRUE(monitor->waitForOutput(kPrompt, seconds(10), before + 2)) << "the loop goes on:\n" << monitor->output();
    EXPECT_EQ(node.commands().size(), sentBeforeHalt) << "frames sent after the halt";
  }
}

}  // namespace
