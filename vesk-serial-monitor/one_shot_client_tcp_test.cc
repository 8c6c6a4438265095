// The one-shot modes -send, -stop and -flash against a running console
// monitor, and without one.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>

#include "one_shot_client.h"
#include "testing/monitor_session.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

const std::string kRed = "\x1b[38;5;196m", kYellow = "\x1b[38;5;226m", kGreen = "\x1b[38;5;46m",
                  kMagenta = "\x1b[38;5;201m", kBold = "\x1b[1m", kReset = "\x1b[0m";

/// One one-shot run: its arguments, its status and its whole standard output.
struct ClientRun {
  std::vector<std::string> args;
  int status;
  std::string output;
};

void expectRun(const ClientRun& run) {
  std::vector<std::string> args = run.args;
  args.insert(args.begin(), KESH_ORCHESTRATOR_PATH);
  ProgramProcess client(args);
  EXPECT_EQ(client.waitExit(seconds(60)), run.status) << run.args[0];
  EXPECT_EQ(client.output(), run.output) << run.args[0];
}

TEST(OneShotClientTest, WithoutMonitorEachModeFailsWithARedLine) {
  const std::string notRunning = kRed + "[!] Monitor is not running on port 9000." + kReset + "\n";
  const ClientRun runs[] = {
      {{"-send", "a.kesh"}, 1, notRunning},
      {{"-stop"}, 1, notRunning},
      {{"-flash", "a.kesh"}, 1,
       kRed + "[!] Monitor not running on port 9000. Start 'kesh-orchestrator' first." + kReset + "\n"},
  };
  for (const ClientRun& run : runs) expectRun(run);
}

TEST(OneShotClientTest, AgainstAMonitorEachModeDeliversItsLines) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  const std::string inject = "\n[IPC] Remote Injection: ";

  const std::filesystem::path here = std::filesystem::current_path();
  expectRun({{"-send", "some/script.kesh"}, 0,
             kGreen + "[SYS] Script injected into background Monitor." + kReset + "\n"});
  ASSERT_TRUE(monitor->waitForOutput(inject + (here / "some/script.kesh").string() + "\n", seconds(30)));

  expectRun({{"-stop", "-send", "ignored.kesh"}, 0, kYellow + "[SYS] HALT signal sent to Monitor." + kReset + "\n"});
  ASSERT_TRUE(monitor->waitForOutput("[IPC] Remote HALT signal received.", seconds(30)));

  Clock::time_point start = Clock::now();
  expectRun({{"-flash", "burn.kesh"}, 0,
             kMagenta + "[SYS] Initiating Standalone Flash Sequence..." + kReset + "\n" + kGreen + kBold +
                 "[SUCCESS] Script Burned! Node will run this logic standalone on next boot." + kReset + "\n"});
  EXPECT_GE(Clock::now() - start, milliseconds(700)) << "pauses of 200 ms and 500 ms";
  ASSERT_TRUE(monitor->waitForOutput(inject + (here / "burn.kesh").string() + "\n", seconds(30)));

  EXPECT_EQ(countOf(monitor->output(), inject), 2u) << "the -send beside -stop is not sent";
  EXPECT_EQ(countOf(monitor->output(), "[!] File access denied."), 2u) << "both injected paths were run";
}

// A line break would end the "run " line early and make the rest a control-port
// line of its own: the path is refused before anything is sent.
TEST(OneShotClientTest, PathWithALineBreakIsRefusedAndNothingIsSent) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  const std::string refused =
      kRed + "[!] Script path holds a line break; a control-port line cannot carry it. Nothing was sent." + kReset +
      "\n";
  for (const char* path : {"x.kesh\nrun (LOG \"INJECTED\")", "x.kesh\rrun (LOG \"INJECTED\")"}) {
    expectRun({{"-send", path}, 1, refused});
    expectRun({{"-flash", path}, 1, refused});
  }
  // A later, ordinary injection shows the monitor got nothing before it.
  ScratchDir dir;
  const std::string after = dir.write("after.kesh", "(LOG \"after\")");
  const size_t injectionsBefore = countOf(monitor->output(), "Remote Injection");
  expectRun({{"-send", after}, 0, kGreen + "[SYS] Script injected into background Monitor." + kReset + "\n"});
  ASSERT_TRUE(monitor->waitForOutput("[LOG] after", seconds(30)));
  EXPECT_EQ(monitor->output().find("INJECTED"), std::string::npos);
  EXPECT_EQ(injectionsBefore, 0u);
}

// The monitor works in a folder of its own: a relative file path is made
// absolute in the sender's folder, while a path beginning with "(" is a program
// and goes as typed, run inline even where a file of that name exists.
TEST(OneShotClientTest, SendAndFlashSendFilesAbsoluteAndProgramsAsTyped) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  ScratchDir dir;
  std::filesystem::create_directory(dir.path / "sub");
  const struct {
    std::string mode, typed, log;
    bool program;
  } cases[] = {
      {"-send", "sub/../sub/plain.kesh", "plain-file-ran", false},
      {"-flash", "burn.kesh", "burnt-file-ran", false},
      {"-send", "(LOG \"sent-inline\")", "sent-inline", true},
      {"-flash", "(DO (LOG \"flashed-inline\"))", "flashed-inline", true},
  };
  for (const auto& c : cases) {
    // A program's file namesake logs something else: it must never run.
    dir.write(c.typed, c.program ? "(LOG \"namesake-file-ran\")" : "(LOG \"" + c.log + "\")");
    ProgramProcess client({KESH_ORCHESTRATOR_PATH, c.mode, c.typed}, dir.path.string());
    EXPECT_EQ(client.waitExit(seconds(60)), 0) << c.typed;
    EXPECT_TRUE(monitor->waitForOutput("[LOG] " + c.log + " ", seconds(30))) << c.typed;
    if (!c.program) {
      EXPECT_TRUE(monitor->waitForOutput("\n[IPC] Remote Injection: " + (dir.path / c.typed).string() + "\n",
                                         seconds(30)))
          << c.typed;
    }
  }
  const std::string shown = monitor->output();
  EXPECT_EQ(countOf(shown, "[IPC] Remote Injection: "), 2u) << "only the two files are injected as paths";
  EXPECT_EQ(shown.find("namesake-file-ran"), std::string::npos) << "a program is never taken for a file";
  EXPECT_EQ(shown.find("[!] File access denied."), std::string::npos);
}

// A monitor held by Ctrl-Z gives no answer: the client waits its short time
// for one, reports success, and the monitor acts on the line once it goes on
// (the client's socket is gone by then, and such a connection is served).
/// A few seconds, as a client's wait for the monitor must be, with room for a
/// loaded machine.
constexpr auto kShortWaitBound = seconds(20);

TEST(OneShotClientTest, AgainstAStoppedMonitorClientsEndAfterTheirShortWaitAndTheLineActsLater) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  const struct {
    std::vector<std::string> args;
    std::string output, shown;
  } runs[] = {
      {{"-send", "(LOG sent-while-stopped)"}, kGreen + "[SYS] Script injected into background Monitor." + kReset + "\n",
       "[LOG] sent-while-stopped "},
      {{"-stop"}, kYellow + "[SYS] HALT signal sent to Monitor." + kReset + "\n", "[IPC] Remote HALT signal received."},
  };
  for (const auto& run : runs) {
    std::vector<std::string> args = run.args;
    args.insert(args.begin(), KESH_ORCHESTRATOR_PATH);
    monitor->signal(SIGSTOP);
    const Clock::time_point start = Clock::now();
    ProgramProcess client(args);
    const std::optional<int> status = client.waitExit(kShortWaitBound);
    const Clock::duration waited = Clock::now() - start;
    monitor->signal(SIGCONT);
    EXPECT_EQ(status, 0) << run.args[0] << " ends within its short wait";
    EXPECT_GE(waited, kMonitorAnswerWait) << run.args[0] << " waits its whole time for an answer";
    EXPECT_EQ(client.output(), run.output) << run.args[0];
    EXPECT_TRUE(monitor->waitForOutput(run.shown, seconds(30))) << run.args[0];
  }
  EXPECT_EQ(monitor->output().find("refused"), std::string::npos);
}

}  // namespace
