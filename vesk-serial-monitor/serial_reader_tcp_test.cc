// The console monitor's serial reader against the fake node, through the real
// program: what a node does never ends the monitor, and what it drops it says.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "serial_reader.h"
#include "testing/fake_node.h"
#include "testing/monitor_session.h"
#include "testing/unused_user.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

const std::string kRed = "\x1b[38;5;196m", kReset = "\x1b[0m";
const std::string kPrompt(kPromptText);

std::unique_ptr<ProgramProcess> startMonitor(FakeNode& node) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH, {"-port", node.path()});
  EXPECT_TRUE(monitor) << "no prompt";
  return monitor;
}

/// Types one console line and waits for its echo. The reader prints prompts of
/// its own, so the next prompt does not mark the end of the answer.
bool answers(ProgramProcess& monitor, const std::string& line, const std::string& value) {
  monitor.writeInput(line + "\n");
  return monitor.waitForOutput("=> " + value + kReset, seconds(30));
}

TEST(SerialReaderMonitorTest, ALostLinkIsToldOnceAndTheMonitorGoesOn) {
  FakeNode node;
  auto monitor = startMonitor(node);
  ASSERT_TRUE(monitor);
  node.hangUp();
  const std::string lost = "\r" + kRed + "[!] Serial link lost: node lines are no longer read." + kReset + "\n";
  ASSERT_TRUE(monitor->waitForOutput(lost, seconds(30)));
  EXPECT_TRUE(answers(*monitor, "(+ 1 (READ D 2))", "1")) << "a read yields 0";
  EXPECT_EQ(countOf(monitor->output(), lost), 1u);
}

// Events with ever new keys, or an over-long key, create no variable beyond the
// bounds, and the drops are told at most once a second.
TEST(SerialReaderMonitorTest, EventKeysAreBoundedInNumberAndLength) {
  FakeNode node;
  auto monitor = startMonitor(node);
  ASSERT_TRUE(monitor);
  const std::string longKeyPin(kMaxEventKeyBytes, '7');
  std::string events = "EVT:L:" + longKeyPin + ":5\n";
  for (size_t i = 0; i <= kMaxEventKeys; ++i) events += "EVT:K:" + std::to_string(i) + ":5\n";
  const Clock::time_point start = Clock::now();
  node.send(events + "SETTLED\n");
  ASSERT_TRUE(monitor->waitForOutput("[HW] SETTLED", seconds(60)));
  const auto elapsed = Clock::now() - start;
  const std::string sum = "(+ K0_VAL K" + std::to_string(kMaxEventKeys - 1) + "_VAL K" +
                          std::to_string(kMaxEventKeys) + "_VAL L" + longKeyPin + "_VAL)";
  EXPECT_TRUE(answers(*monitor, sum, "10")) << "only the first keys hold a value";
  const size_t notices = countOf(monitor->output(), "[!] Node events dropped:");
  EXPECT_GE(notices, 1u);
  EXPECT_LE(notices, 1 + static_cast<size_t>(std::chrono::duration_cast<seconds>(elapsed).count()));
}

// Only keys that nothing hooks count in the bound: junk that fills it shuts out
// neither a key armed before the junk came nor one armed after it, even one
// first seen, and dropped, while nothing hooked it.
TEST(SerialReaderMonitorTest, JunkEventKeysNeverCrowdOutAHookedOne) {
  FakeNode node;
  auto monitor = startMonitor(node);
  ASSERT_TRUE(monitor);
  // ON-EVENT stores its hook before it sends its frame to the node.
  monitor->writeInput("(DEFUN BUTTON () (LOG \"button-ran\" D2_VAL)) (DEFUN KNOB () (LOG \"knob-ran\" A3_VAL))"
                      " (ON-EVENT 2 1 \"BUTTON\")\n");
  ASSERT_TRUE(node.waitForCommands(1, seconds(30)));
  std::string junk;
  for (size_t i = 0; i < kMaxEventKeys + 76; ++i) junk += "EVT:J:" + std::to_string(i) + ":1\n";
  node.send(junk + "EVT_A:A:3:100\nEVT:D:2:1\n");
  ASSERT_TRUE(monitor->waitForOutput("[LOG] button-ran 1 ", seconds(60))) << "armed before the junk";

  monitor->writeInput("(ON-CHANGE A 3 5 \"KNOB\")\n");
  ASSERT_TRUE(node.waitForCommands(2, seconds(30)));
  node.send("EVT_A:A:3:512\n");
  ASSERT_TRUE(monitor->waitForOutput("[LOG] knob-ran 512 ", seconds(60))) << "armed after the junk";
  EXPECT_TRUE(answers(*monitor, "(+ J0_VAL J" + std::to_string(kMaxEventKeys) + "_VAL)", "1"))
      << "junk beyond the bound is still dropped";
}

// Under a process limit, event macros beyond the threads to be had are skipped
// with a red line; the monitor lives on. It runs as a user no other process
// uses, so nothing else counts against its limit.
TEST(SerialReaderMonitorTest, AnEventMacroWithoutAThreadIsSkipped) {
  const std::optional<uid_t> user = unusedUserId();
  if (!user || access("/usr/bin/prlimit", X_OK) != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root, prlimit and setpriv to run the monitor as a user of its own under a thread limit";
  }
  FakeNode node;
  ASSERT_EQ(chmod(node.path().c_str(), 0666), 0);
  // A handful of threads: the monitor's own and a few event macros.
  const std::string id = std::to_string(*user);
  ProgramProcess monitor({"/usr/bin/prlimit", "--nproc=8", "/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id,
                          "--clear-groups", KESH_ORCHESTRATOR_PATH, "-port", node.path()});
  ASSERT_TRUE(monitor.waitForOutput(kPrompt, seconds(30))) << monitor.errors();
  monitor.writeInput("(DEFUN slow () (DELAY 3000)) (ON-EVENT 2 1 slow)\n");
  ASSERT_TRUE(node.waitForCommands(1, seconds(30)));
  std::string events;
  for (int i = 0; i < 50; ++i) events += "EVT:D:2:1\n";
  node.send(events);
  ASSERT_TRUE(monitor.waitForOutput("[!] No thread could be started: event macro skipped.", seconds(30)))
      << monitor.output() << monitor.errors();
  EXPECT_TRUE(answers(monitor, "(+ 1 1)", "2"));
  EXPECT_FALSE(monitor.waitExit(milliseconds(0)));
}

}  // namespace
