// The control port serves only its own user and root: connections of another
// user (`nobody`, so these tests run only as root) are closed unread, with a
// red line at most once a second, whether they stay open or close at once.
#include "peer_admission.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "control_port.h"
#include "peer_user.h"
#include "testing/monitor_session.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

const std::string kRed = "\x1b[38;5;196m", kYellow = "\x1b[38;5;226m", kGreen = "\x1b[38;5;46m", kReset = "\x1b[0m";
const std::string kUnknownUser =
    kRed + "[!] Control-port connection refused: the user at its other end cannot be found." + kReset + "\n";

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

/// `nobody`, when this process may act as that user: as root, and not inside
/// a user namespace that maps no other user.
std::optional<OtherUser> otherUser() {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* entry = ::getpwnam("nobody");
  if (!entry || entry->pw_uid == 0) return std::nullopt;
  const OtherUser user{entry->pw_uid, entry->pw_gid};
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

enum class Closing { AtOnce, WhenTheMonitorHasLooked };

/// Runs `count` clients of the control port in a child process of `user`: each
/// writes `lines`, then closes at once or holds its socket until the monitor
/// ends the stream. Returns the clients' ports once the child has ended, or
/// nullopt when it failed.
std::optional<std::vector<uint16_t>> runClientsAs(const OtherUser& user, const std::string& lines, size_t count,
                                                  Closing closing) {
  if (count > kMaxClients) return std::nullopt;
  sockaddr_in monitor{};
  monitor.sin_family = AF_INET;
  monitor.sin_port = htons(kControlPortNumber);
  monitor.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int portPipe[2];
  if (::pipe2(portPipe, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    // System calls only from here on: the parent has threads.
    if (!becomeUser(user)) ::_exit(2);
    std::array<int, kMaxClients> fds;
    for (size_t i = 0; i < count; ++i) {
      fds[i] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fds[i] < 0 || ::connect(fds[i], reinterpret_cast<const sockaddr*>(&monitor), sizeof monitor) != 0)
        ::_exit(3);
      sockaddr_in self{};
      socklen_t length = sizeof self;
      ::getsockname(fds[i], reinterpret_cast<sockaddr*>(&self), &length);
      const uint16_t port = ntohs(self.sin_port);
      if (::write(portPipe[1], &port, sizeof port) != sizeof port) ::_exit(4);
      ::send(fds[i], lines.data(), lines.size(), MSG_NOSIGNAL);  // the monitor may have refused it already
      if (closing == Closing::AtOnce) ::close(fds[i]);
    }
    if (closing == Closing::WhenTheMonitorHasLooked) {
      for (size_t i = 0; i < count; ++i) {
        pollfd ended{fds[i], POLLIN, 0};
        ::poll(&ended, 1, kHoldMilliseconds);
        ::close(fds[i]);
      }
    }
    ::_exit(0);
  }
  ::close(portPipe[1]);
  int status = 0;
  const bool ended = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // The ports fit into the pipe, so the child never waited for this read.
  std::vector<uint16_t> ports(count);
  const ssize_t got = ::read(portPipe[0], ports.data(), count * sizeof(uint16_t));
  ::close(portPipe[0]);
  if (!ended || got != static_cast<ssize_t>(count * sizeof(uint16_t))) return std::nullopt;
  return ports;
}

/// setpriv's path, when this machine has it.
std::optional<std::string> setprivPath() {
  for (const char* path : {"/usr/bin/setpriv", "/bin/setpriv", "/usr/sbin/setpriv", "/sbin/setpriv"})
    if (::access(path, X_OK) == 0) return path;
  return std::nullopt;
}

/// How long a closed client's socket may take to be listed as root's: the
/// monitor's side acknowledges the client's end of stream within tens of
/// milliseconds, and the kernel then keeps a bare record that names no user.
constexpr auto kListedAsRootWait = seconds(10);

/// Waits until the socket table lists the closed client at `port` as root's,
/// as this kernel does once that record is all that is left of it. A kernel
/// that never does so only makes the wait in vain.
void waitUntilListedAsRoot(uint16_t port) {
  const asio::ip::tcp::endpoint client(asio::ip::address_v4::loopback(), port),
      monitor(asio::ip::address_v4::loopback(), kControlPortNumber);
  const Clock::time_point deadline = Clock::now() + kListedAsRootWait;
  SocketTable table;
  for (;;) {
    std::optional<TcpSocketEntry> entry = table.find(client, monitor);
    if (!entry || (entry->uid == 0 && entry->inode == 0) || Clock::now() >= deadline) return;
    std::this_thread::sleep_for(milliseconds(10));  // nothing to wait on: the kernel's timers move it
  }
}

/// A console monitor of this process's user (root), with a connection of its
/// own, and the other user, `nobody`.
class PeerAdmissionTest : public testing::Test {
 protected:
  void SetUp() override {
    user_ = otherUser();
    if (!user_) GTEST_SKIP() << "needs root, a user named nobody, and no user namespace";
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

TEST_F(PeerAdmissionTest, AnotherUsersConnectionsAreClosedUnreadWithOneRedLineASecond) {
  const size_t clients = 40;
  const Clock::time_point start = Clock::now();
  ASSERT_TRUE(runClientsAs(*user_, "run (LOG intruder)\nstop\n", clients, Closing::WhenTheMonitorHasLooked));
  const auto window = Clock::now() - start;  // every refusal came within it
  ownerRuns("owner-after-the-clients");
  const size_t redLines = countOf(monitor_->output(), refusedUser(user_->uid));
  EXPECT_GE(redLines, 1u) << "the refused user id is named";
  EXPECT_LE(redLines, static_cast<size_t>(std::chrono::duration_cast<seconds>(window).count()) + 1)
      << clients << " refusals in " << std::chrono::duration_cast<milliseconds>(window).count() << " ms";
  expectOnlyTheOwnerActed();
}

// They say what they always say: the monitor never answers, so they cannot know.
TEST_F(PeerAdmissionTest, AnotherUsersOneShotClientsChangeNothing) {
  const std::optional<std::string> setpriv = setprivPath();
  if (!setpriv) GTEST_SKIP() << "no setpriv here";
  ScratchDir dir;
  const std::string script = dir.write("intruder.kesh", "(LOG intruder)");
  const struct {
    std::vector<std::string> args;
    std::string output;
  } runs[] = {
      {{"-stop"}, kYellow + "[SYS] HALT signal sent to Monitor." + kReset + "\n"},
      {{"-send", script}, kGreen + "[SYS] Script injected into background Monitor." + kReset + "\n"},
  };
  for (const auto& run : runs) {
    std::vector<std::string> args = {*setpriv, "--reuid=" + std::to_string(user_->uid),
                                     "--regid=" + std::to_string(user_->gid), "--clear-groups",
                                     KESH_ORCHESTRATOR_PATH};
    args.insert(args.end(), run.args.begin(), run.args.end());
    ProgramProcess client(args);
    EXPECT_EQ(client.waitExit(seconds(60)), 0) << run.args[0] << client.errors();
    EXPECT_EQ(client.output(), run.output) << run.args[0];
  }
  expectOnlyTheOwnerActed();
}

// A client that writes and closes before the monitor gets to it leaves a socket
// that no process holds, which the kernel may list as root's.
TEST_F(PeerAdmissionTest, AClientGoneBeforeTheMonitorLooksIsNeverTakenForRoot) {
  monitor_->signal(SIGSTOP);  // the connection waits, unaccepted, until the client is long gone
  const auto ports = runClientsAs(*user_, "stop\nrun (LOG intruder)\n", 1, Closing::AtOnce);
  if (ports) waitUntilListedAsRoot(ports->front());
  monitor_->signal(SIGCONT);
  ASSERT_TRUE(ports);
  ASSERT_TRUE(monitor_->waitForOutputWhere(
      [](const std::string& text) {
        return text.find(kUnknownUser) != std::string::npos || text.find("[IPC]") != std::string::npos;
      },
      seconds(30)));
  EXPECT_EQ(monitor_->output().find("[IPC]"), std::string::npos) << "taken for root: halted";
  EXPECT_EQ(countOf(monitor_->output(), kUnknownUser), 1u);
  expectOnlyTheOwnerActed();
}

}  // namespace
