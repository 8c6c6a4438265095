// The one-shot modes -send, -stop and -flash against a running console
// monitor, and without one.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "line_reader.h"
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

/// A few seconds, as a client's wait for the monitor must be, with room for a
/// loaded machine.
constexpr auto kShortWaitBound = seconds(20);

const std::string kNotReadYet = kYellow +
                                "[--] Monitor on port 9000 has not read what was sent yet (busy or suspended); it "
                                "will act on it when it goes on." +
                                kReset + "\n";

// A monitor held by Ctrl-Z reads nothing: the client waits its short time for
// the monitor's answer, reports the lines sent but not read yet, and the
// monitor acts on them once it goes on.
TEST(OneShotClientTest, AgainstAStoppedMonitorClientsEndAfterTheirShortWaitAndTheLineActsLater) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  const struct {
    std::vector<std::string> args;
    std::string output, shown;
  } runs[] = {
      {{"-send", "(LOG sent-while-stopped)"},
       kGreen + "[SYS] Script injected into background Monitor." + kReset + "\n" + kNotReadYet,
       "[LOG] sent-while-stopped "},
      {{"-stop"}, kYellow + "[SYS] HALT signal sent to Monitor." + kReset + "\n" + kNotReadYet,
       "[IPC] Remote HALT signal received."},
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

/// A program of exactly `bytes` bytes that logs `text`.
std::string programOf(size_t bytes, const std::string& text) {
  std::string program = "(DO (LOG " + text + ")";
  program.resize(bytes - 1, ' ');
  return program + ")";
}

// The monitor drops a line longer than it reads, unrun: such a program or path
// is refused before anything is sent, while one that fits is run.
TEST(OneShotClientTest, AProgramLongerThanTheMonitorReadsIsRefusedBeforeConnecting) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  const std::string tooLong = kRed +
                              "[!] Script path or program too long: its control-port line would be 70004 bytes, and "
                              "the monitor takes at most 65536. Nothing was sent." +
                              kReset + "\n";
  const ClientRun runs[] = {
      {{"-send", programOf(70000, "too-long-ran")}, 1, tooLong},
      {{"-flash", programOf(70000, "too-long-ran")}, 1, tooLong},
      {{"-send", programOf(kMaxLineBytes - 4, "longest-ran")}, 0,
       kGreen + "[SYS] Script injected into background Monitor." + kReset + "\n"},
      {{"-send", programOf(60000, "long-ran")}, 0, kGreen + "[SYS] Script injected into background Monitor." + kReset + "\n"},
  };
  for (const ClientRun& run : runs) expectRun(run);
  EXPECT_TRUE(monitor->waitForOutput("[LOG] longest-ran ", seconds(30)));
  EXPECT_TRUE(monitor->waitForOutput("[LOG] long-ran ", seconds(30)));
  const std::string shown = monitor->output();
  EXPECT_EQ(shown.find("too-long-ran"), std::string::npos);
  EXPECT_EQ(shown.find("longer than"), std::string::npos) << "nothing reached the monitor";
}

/// A listener on the control port that never accepts, its listen queue full:
/// a monitor held by Ctrl-Z under a flood of connections.
class ListenerThatNeverAccepts {
 public:
  ListenerThatNeverAccepts() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = controlPort();
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 0) != 0)
      return;
    // Connections until one is not taken any more: the queue is full then.
    for (int i = 0; i < kMaxFillers; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      fillers_.push_back(fd);
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
      pollfd connected{fd, POLLOUT, 0};
      if (::poll(&connected, 1, kFillerWaitMilliseconds) == 0) {
        full_ = true;
        return;
      }
    }
  }
  ~ListenerThatNeverAccepts() {
    for (int fd : fillers_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
  }
  bool full() const { return full_; }

 private:
  static sockaddr_in controlPort() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(9000);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }
  static constexpr int kMaxFillers = 16;
  /// A connection the queue takes completes at once; one it does not take never does.
  static constexpr int kFillerWaitMilliseconds = 500;

  int listener_ = -1;
  std::vector<int> fillers_;
  bool full_ = false;
};

TEST(OneShotClientTest, AMonitorThatAcceptsNoConnectionIsToldWithinTheShortWait) {
  ListenerThatNeverAccepts listener;
  ASSERT_TRUE(listener.full());
  const std::string notAccepted =
      kRed + "[!] Monitor on port 9000 did not accept the connection within 3 s (busy or suspended). Nothing was sent." +
      kReset + "\n";
  const ClientRun runs[] = {{{"-send", "(LOG never)"}, 1, notAccepted}, {{"-stop"}, 1, notAccepted}};
  for (const ClientRun& run : runs) {
    const Clock::time_point start = Clock::now();
    std::vector<std::string> args = run.args;
    args.insert(args.begin(), KESH_ORCHESTRATOR_PATH);
    ProgramProcess client(args);
    EXPECT_EQ(client.waitExit(seconds(10)), run.status) << run.args[0];
    EXPECT_GE(Clock::now() - start, kMonitorAnswerWait) << run.args[0];
    EXPECT_EQ(client.output(), run.output) << run.args[0];
  }
}

// A monitor that ends while a client waits for its answer resets the
// connection unread: the client says the monitor has ended, not that it
// refused another user.
TEST(OneShotClientTest, AMonitorKilledWhileASendWaitsIsToldAsEnded) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  monitor->signal(SIGSTOP);
  ProgramProcess send({KESH_ORCHESTRATOR_PATH, "-send", "(LOG never)"});
  // The monitor's end of the connection has the client's end of input: the
  // line is written and the client waits.
  constexpr int kCloseWait = 8;
  ASSERT_TRUE(waitForTcpSocket(
      [](const TcpSocketLine& s) { return s.localPort == 9000 && s.state == kCloseWait; }, seconds(30)));
  monitor->signal(SIGKILL);
  EXPECT_EQ(send.waitExit(seconds(30)), 1);
  EXPECT_EQ(send.output(), kRed +
                               "[!] Monitor on port 9000 closed the connection before reading it and no longer "
                               "listens: it has ended." +
                               kReset + "\n");
  EXPECT_EQ(send.output().find("another user"), std::string::npos);
}

}  // namespace
