// Who the control port serves: every client of the monitor's own user and of
// root, also one that writes and closes at once; another user's connection is
// closed unread, by a reset, with a red line at most once a second, also one
// bound to the loopback device. Tests that need another user (one of their own,
// which no other process uses) run only as root.
#include "peer_admission.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control_port.h"
#include "testing/monitor_session.h"
#include "testing/unused_user.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

const std::string kRed = "\x1b[38;5;196m", kMagenta = "\x1b[38;5;201m", kReset = "\x1b[0m";
const std::string kMonitorRefused = kRed +
                                    "[!] Monitor on port 9000 refused or closed the connection before reading it: it "
                                    "serves only its own user and root (its console names the refused user id), or "
                                    "all its connections were taken." +
                                    kReset + "\n";

std::string refusedUser(uid_t uid) {
  return kRed + "[!] Control-port connection of user id " + std::to_string(uid) +
         " refused: only this monitor's user and root may use it." + kReset + "\n";
}

/// The user whose clients are refused.
struct OtherUser {
  uid_t uid;
  gid_t gid;
};

/// Becomes `user`, for good; false when this process may not.
bool becomeUser(const OtherUser& user) {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(user.gid, user.gid, user.gid) == 0 &&
         ::setresuid(user.uid, user.uid, user.uid) == 0;
}

/// A user no other process uses, when this process may act as that user: as
/// root, and not inside a user namespace that maps no other user.
std::optional<OtherUser> otherUser() {
  const std::optional<uid_t> id = unusedUserId();
  if (!id) return std::nullopt;
  const OtherUser user{*id, static_cast<gid_t>(*id)};
  const pid_t child = ::fork();
  if (child == 0) ::_exit(becomeUser(user) ? 0 : 1);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return user;
}

/// Clients written by hand, as another user might write them.
constexpr size_t kMaxClients = 64;
/// How long a holding client waits for the monitor to end the connection.
constexpr int kHoldMilliseconds = 30'000;

enum class Closing { AtOnce, WhenTheMonitorHasAnswered };

/// Clients of the control port, all alike: each writes `lines` (when there are
/// any), then closes at once, or shuts its sending side and holds its socket
/// until the monitor ends the connection.
struct ClientBatch {
  std::string lines;
  size_t count;
  Closing closing;
  bool boundToLoopback = false;  // its socket bound to the device "lo" first, as any user may
};

/// Runs `batch` in a child process, as `user` when one is given, else as this
/// process's user. Returns, once the child has ended, how many of the clients
/// saw their connection reset; nullopt when the child failed.
std::optional<size_t> runClients(const std::optional<OtherUser>& user, const ClientBatch& batch) {
  const size_t count = batch.count;
  if (count > kMaxClients) return std::nullopt;
  sockaddr_in monitor{};
  monitor.sin_family = AF_INET;
  monitor.sin_port = htons(kControlPortNumber);
  monitor.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int resetPipe[2];
  if (::pipe2(resetPipe, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    // System calls only from here on: the parent has threads.
    if (user && !becomeUser(*user)) ::_exit(2);
    std::array<int, kMaxClients> fds;
    std::array<char, kMaxClients> reset{};
    for (size_t i = 0; i < count; ++i) {
      fds[i] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fds[i] < 0) ::_exit(3);
      if (batch.boundToLoopback && ::setsockopt(fds[i], SOL_SOCKET, SO_BINDTODEVICE, "lo", 3) != 0) ::_exit(5);
      if (::connect(fds[i], reinterpret_cast<const sockaddr*>(&monitor), sizeof monitor) != 0) ::_exit(3);
      // The monitor may have refused it already; then the send meets the reset.
      if (!batch.lines.empty() && ::send(fds[i], batch.lines.data(), batch.lines.size(), MSG_NOSIGNAL) < 0)
        reset[i] = errno == ECONNRESET || errno == EPIPE;
      if (batch.closing == Closing::AtOnce) ::close(fds[i]);
      else ::shutdown(fds[i], SHUT_WR);
    }
    if (batch.closing == Closing::WhenTheMonitorHasAnswered) {
      for (size_t i = 0; i < count; ++i) {
        pollfd ended{fds[i], POLLIN, 0};
        ::poll(&ended, 1, kHoldMilliseconds);
        char byte;
        if (::recv(fds[i], &byte, 1, MSG_DONTWAIT) < 0 && errno == ECONNRESET) reset[i] = 1;
        ::close(fds[i]);
      }
    }
    // The flags fit into the pipe, so this never waits for the parent.
    if (::write(resetPipe[1], reset.data(), count) != static_cast<ssize_t>(count)) ::_exit(4);
    ::_exit(0);
  }
  ::close(resetPipe[1]);
  int status = 0;
  const bool ended = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::array<char, kMaxClients> reset{};
  const ssize_t got = ::read(resetPipe[0], reset.data(), count);
  ::close(resetPipe[0]);
  if (!ended || got != static_cast<ssize_t>(count)) return std::nullopt;
  return static_cast<size_t>(std::count(reset.begin(), reset.begin() + count, 1));
}

/// setpriv's path, when this machine has it.
std::optional<std::string> setprivPath() {
  return firstExecutable({"/usr/bin/setpriv", "/bin/setpriv", "/usr/sbin/setpriv", "/sbin/setpriv"});
}

/// `args` run as `user` through setpriv.
std::vector<std::string> runAs(const std::string& setpriv, const OtherUser& user, std::vector<std::string> args) {
  std::vector<std::string> all = {setpriv, "--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid),
                                  "--clear-groups"};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

/// A console monitor of this process's user (root), with a connection of its
/// own, and the other user, one of the test's own.
class PeerAdmissionTest : public testing::Test {
 protected:
  void SetUp() override {
    user_ = otherUser();
    if (!user_) GTEST_SKIP() << "needs root and no user namespace that keeps other users out";
    monitor_ = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
    ASSERT_TRUE(monitor_);
    owner_ = std::make_unique<ControlConnection>();
    ASSERT_TRUE(owner_->connected());
    ownerRuns("owner-first");  // its connection is served from here on
  }

  /// Runs the owner's own line; everything the monitor printed for earlier
  /// connections is in its output by then.
  void ownerRuns(const std::string& text) {
    owner_->send("run (LOG " + text + ")\n");
    ASSERT_TRUE(monitor_->waitForOutput("[LOG] " + text + " ", seconds(30))) << text;
  }

  /// The owner's run and stop lines still work, and nothing of the other user's ran.
  void expectOnlyTheOwnerActed() {
    ownerRuns("owner-at-the-end");
    owner_->send("stop\n");
    ASSERT_TRUE(monitor_->waitForOutput("[IPC] Remote HALT signal received.", seconds(30)));
    const std::string session = monitor_->output();
    EXPECT_EQ(session.find("intruder"), std::string::npos);
    EXPECT_EQ(countOf(session, "[IPC]"), 1u) << "only the owner's stop: " << session;
  }

  std::optional<OtherUser> user_;
  std::unique_ptr<ProgramProcess> monitor_;
  std::unique_ptr<ControlConnection> owner_;
};

// A silent client would see a clean end of stream from a plain close: only the
// reset tells it it was refused. A socket bound to the loopback device is no
// way around the check.
TEST_F(PeerAdmissionTest, AnotherUsersConnectionsAreResetUnreadWithOneRedLineASecond) {
  const ClientBatch batches[] = {
      {"run (LOG intruder)\nstop\n", 40, Closing::WhenTheMonitorHasAnswered},
      {"", 8, Closing::WhenTheMonitorHasAnswered},
      {"run (LOG intruder)\nstop\n", 40, Closing::WhenTheMonitorHasAnswered, /*boundToLoopback=*/true},
  };
  const Clock::time_point start = Clock::now();
  for (const ClientBatch& batch : batches) {
    const std::optional<size_t> resets = runClients(user_, batch);
    ASSERT_TRUE(resets);
    EXPECT_EQ(*resets, batch.count) << "refused by a reset, lines: " << batch.lines << ", bound to lo: "
                                    << batch.boundToLoopback;
  }
  const auto window = Clock::now() - start;  // every refusal came within it
  ownerRuns("owner-after-the-clients");
  const size_t redLines = countOf(monitor_->output(), refusedUser(user_->uid));
  EXPECT_GE(redLines, 1u) << "the refused user id is named";
  EXPECT_LE(redLines, static_cast<size_t>(std::chrono::duration_cast<seconds>(window).count()) + 1)
      << "refusals in " << std::chrono::duration_cast<milliseconds>(window).count() << " ms";
  expectOnlyTheOwnerActed();
}

// They wait for the monitor's answer to their connection and tell the refusal;
// -flash goes no further than its first line.
TEST_F(PeerAdmissionTest, AnotherUsersOneShotClientsEndWithTheRefusalAndChangeNothing) {
  const std::optional<std::string> setpriv = setprivPath();
  if (!setpriv) GTEST_SKIP() << "no setpriv here";
  ScratchDir dir;
  const std::string script = dir.write("intruder.kesh", "(LOG intruder)");
  const struct {
    std::vector<std::string> args;
    std::string output;
  } runs[] = {
      {{"-stop"}, kMonitorRefused},
      {{"-send", script}, kMonitorRefused},
      {{"-send", "(LOG intruder)"}, kMonitorRefused},
      {{"-flash", script}, kMagenta + "[SYS] Initiating Standalone Flash Sequence..." + kReset + "\n" + kMonitorRefused},
  };
  for (const auto& run : runs) {
    std::vector<std::string> args = {KESH_ORCHESTRATOR_PATH};
    args.insert(args.end(), run.args.begin(), run.args.end());
    ProgramProcess client(runAs(*setpriv, *user_, args));
    // Timed from the line it prints once connected, so its start-up does not count.
    const bool connected = client.waitForOutput("\n", seconds(60));
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(client.waitExit(seconds(60)), 1) << run.args[0] << client.errors();
    EXPECT_EQ(client.output(), run.output) << run.args[0];
    if (run.args[0] == "-flash") {
      ASSERT_TRUE(connected);
      EXPECT_LT(Clock::now() - start, milliseconds(700)) << "its pauses of 200 ms and 500 ms are not waited out";
    }
  }
  expectOnlyTheOwnerActed();
}

// The check cannot keep out a client that wrote and closed before the monitor
// looked: no process holds its socket any more, so no user can be found.
TEST_F(PeerAdmissionTest, AClientGoneBeforeTheMonitorLooksIsServed) {
  monitor_->signal(SIGSTOP);  // the connection waits, unaccepted, until the client is gone
  const std::optional<size_t> resets = runClients(user_, {"run (LOG gone-client)\n", 1, Closing::AtOnce});
  monitor_->signal(SIGCONT);
  ASSERT_TRUE(resets);
  EXPECT_TRUE(monitor_->waitForOutput("[LOG] gone-client ", seconds(30)));
  EXPECT_EQ(monitor_->output().find("refused"), std::string::npos);
}

// The monitor's own user may bind its socket to the loopback device: its client
// is found, and served.
TEST_F(PeerAdmissionTest, TheOwnersClientBoundToTheLoopbackDeviceIsServed) {
  const std::optional<size_t> resets =
      runClients(std::nullopt, {"run (LOG owner-bound)\n", 1, Closing::WhenTheMonitorHasAnswered, true});
  ASSERT_TRUE(resets);
  EXPECT_EQ(*resets, 0u) << "its lines read, then an end of stream";
  EXPECT_TRUE(monitor_->waitForOutput("[LOG] owner-bound ", seconds(30)));
  EXPECT_EQ(monitor_->output().find("refused"), std::string::npos);
}

/// A fire-and-forget client program: its interpreter's candidate paths and the
/// arguments after that path, which send `count` copies of `line` (its "@"
/// numbered), each on a connection of its own that it closes at once.
struct FireAndForget {
  std::string name;
  std::vector<std::string> interpreters;
  std::vector<std::string> args;
};

FireAndForget pythonClient(const std::string& line, int count) {
  const std::string program =
      "import socket, sys\n"
      "for i in range(int(sys.argv[2])):\n"
      "    s = socket.create_connection(('127.0.0.1', 9000))\n"
      "    s.sendall((sys.argv[1].replace('@', str(i)) + '\\n').encode())\n"
      "    s.close()\n";
  return {"python", {"/usr/bin/python3", "/bin/python3"}, {"-c", program, line, std::to_string(count)}};
}

FireAndForget bashClient(const std::string& line, int count) {
  const std::string program = "for i in $(seq 0 $(($2 - 1))); do echo \"${1//@/$i}\" > /dev/tcp/127.0.0.1/9000; done";
  return {"bash", {"/bin/bash", "/usr/bin/bash"}, {"-c", program, "bash", line, std::to_string(count)}};
}

/// Clients of each kind and line, one after the other: enough that a monitor
/// that looks up their user too late, as it mostly does, loses some.
constexpr int kFireAndForgetClients = 20;

// Connect, write, close: the use other processes make of the port, by the
// monitor's own user (root here, and a user of the test's own where it may act as one).
TEST(PeerAdmissionOwnUserTest, ClientsThatWriteAndCloseAtOnceAreAllServed) {
  std::vector<std::optional<OtherUser>> owners = {std::nullopt};
  const std::optional<std::string> setpriv = setprivPath();
  if (std::optional<OtherUser> user = otherUser(); user && setpriv) owners.push_back(user);
  for (const std::optional<OtherUser>& owner : owners) {
    const std::string who = owner ? "another user" : "this user";
    auto asOwner = [&](std::vector<std::string> args) { return owner ? runAs(*setpriv, *owner, args) : args; };
    ProgramProcess monitor(asOwner({KESH_ORCHESTRATOR_PATH, "-port", "none"}));
    ASSERT_TRUE(monitor.waitForOutput(kPromptText, seconds(30))) << who;
    for (const auto& client : {pythonClient, bashClient}) {
      const struct {
        std::string line, shown;
      } sends[] = {{"run (LOG fire-and-forget-@)", "[LOG] fire-and-forget-"},
                   {"stop", "[IPC] Remote HALT signal received."}};
      for (const auto& send : sends) {
        const FireAndForget program = client(send.line, kFireAndForgetClients);
        const std::optional<std::string> interpreter = firstExecutable(program.interpreters);
        if (!interpreter) continue;  // not on this machine
        const size_t before = countOf(monitor.output(), send.shown);
        std::vector<std::string> args = {*interpreter};
        args.insert(args.end(), program.args.begin(), program.args.end());
        ProgramProcess sender(asOwner(args));
        EXPECT_EQ(sender.waitExit(seconds(60)), 0) << program.name << " as " << who << ": " << sender.errors();
        EXPECT_TRUE(monitor.waitForOutput(send.shown, seconds(30), before + kFireAndForgetClients))
            << program.name << " as " << who << " sent " << send.line << ": "
            << countOf(monitor.output(), send.shown) - before << " of " << kFireAndForgetClients << " served";
      }
    }
    EXPECT_EQ(monitor.output().find("refused"), std::string::npos) << who;
  }
}

}  // namespace
