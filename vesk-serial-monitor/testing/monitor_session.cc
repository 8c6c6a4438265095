// Console monitor sessions and control-port clients for tests.
#include "testing/monitor_session.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "peer_user.h"
#include "readable_wait.h"

// -port none runs it with no serial link; null when no prompt shows within 30 s.
std::unique_ptr<ProgramProcess> startHeadlessMonitor(const std::string& program,
                                                     std::vector<std::string> extraArgs) {
  std::vector<std::string> args = {program, "-port", "none"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  auto monitor = std::make_unique<ProgramProcess>(args);
  if (!monitor->waitForOutput(kPromptText, std::chrono::seconds(30))) return nullptr;
  return monitor;
}

std::string printedUpToNextPrompt(ProgramProcess& monitor, const std::function<void()>& act) {
  // Prompts are counted before act, so the wait is for one prompt more rather than one already
  // printed, and output before act is left out. The text is cut at its last prompt; with none, all
  // of it is returned.
  const size_t prompts = countOf(monitor.output(), kPromptText);
  const size_t start = monitor.output().size();
  act();
  monitor.waitForOutput(kPromptText, std::chrono::seconds(30), prompts + 1);
  std::string text = monitor.output().substr(start);
  return text.substr(0, text.rfind(kPromptText));
}

ControlConnection::ControlConnection(const std::string& address) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9000);
  ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
  // A failed socket or connect leaves fd_ at -1, which connected reports and every other method
  // treats as no connection.
  if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

ControlConnection::~ControlConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool ControlConnection::send(std::string_view text) {
  while (fd_ >= 0 && !text.empty()) {
    // MSG_NOSIGNAL makes a closed peer an error rather than a SIGPIPE that would end the test;
    // interrupted sends are retried and partial ones continued.
    ssize_t n = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return fd_ >= 0;
}

void ControlConnection::endSending() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

bool ControlConnection::endedByMonitor(std::chrono::milliseconds timeout) {
  if (fd_ < 0) return true;
  if (!waitReadable(fd_, std::chrono::steady_clock::now() + timeout)) return false;
  char byte;
  // Peeking leaves the data in place: end of stream (0) or a reset (-1) means the monitor ended,
  // while a byte still to read means it has not.
  return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

namespace {

/// How often closedByPeer looks at the monitor's end again while it waits.
constexpr std::chrono::milliseconds kCloseRecheck{10};

asio::ip::tcp::endpoint endpointOf(const sockaddr_in& address) {
  // Converts from network to host byte order for the socket table lookup.
  return {asio::ip::address_v4(ntohl(address.sin_addr.s_addr)), ntohs(address.sin_port)};
}

}  // namespace

bool ControlConnection::monitorEndClosed() const {
  sockaddr_in self{}, monitor{};
  socklen_t selfLength = sizeof self, monitorLength = sizeof monitor;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&self), &selfLength) != 0 ||
      ::getpeername(fd_, reinterpret_cast<sockaddr*>(&monitor), &monitorLength) != 0)
    return true;  // reset by the monitor
  // The monitor's socket lists as local the address this one sees as its peer, so the two are
  // swapped. No entry, or one with inode 0 (no process holds it), counts as closed, as does a
  // failed address query.
  std::optional<TcpSocketEntry> end = SocketTable().find(endpointOf(monitor), endpointOf(self));
  return !end || end->inode == 0;
}

bool ControlConnection::closedByPeer(std::chrono::milliseconds timeout) {
  if (fd_ < 0) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Checked before the deadline, so a zero timeout still looks once.
    if (monitorEndClosed()) return true;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return false;
    // A served connection's end of stream comes only after this side's, and
    // the monitor may close without one: the socket table is looked at again.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, kCloseRecheck));
  }
}

namespace {

/// How often waitForTcpSocket looks at the socket list again.
constexpr std::chrono::milliseconds kSocketListRecheck{10};

/// Whether a line of /proc/net/tcp ("sl local rem st ...", addresses as
/// HEXADDR:HEXPORT) is `wanted`.
bool listedAsWanted(const std::string& line, const std::function<bool(const TcpSocketLine&)>& wanted) {
  std::istringstream fields(line);
  std::string slot, local, remote, state;
  // Only ports and state are parsed, all in hex: local "0100007F:2328" gives port 9000, state "01"
  // gives 1. Lines too short to hold an address are skipped.
  if (!(fields >> slot >> local >> remote >> state) || local.size() < 5 || remote.size() < 5) return false;
  TcpSocketLine socket;
  socket.localPort = static_cast<uint16_t>(std::stoul(local.substr(local.find(':') + 1), nullptr, 16));
  socket.remotePort = static_cast<uint16_t>(std::stoul(remote.substr(remote.find(':') + 1), nullptr, 16));
  socket.state = static_cast<int>(std::stoul(state, nullptr, 16));
  return wanted(socket);
}

}  // namespace

bool waitForTcpSocket(const std::function<bool(const TcpSocketLine&)>& wanted, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The whole list is read anew each round, and at least once, even with a zero timeout.
    std::ifstream list("/proc/net/tcp");
    std::string line;
    std::getline(list, line);  // the heading
    while (std::getline(list, line))
      if (listedAsWanted(line, wanted)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kSocketListRecheck);
  }
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kesh-monitor-XXXXXX").string();
  // mkdtemp replaces the XXXXXX with a unique name and creates the folder.
  path = ::mkdtemp(pattern.data());
}

ScratchDir::~ScratchDir() { std::filesystem::remove_all(path); }

std::string ScratchDir::write(const std::string& name, const std::string& text) const {
  // Overwrites any file of that name.
  std::ofstream(path / name) << text;
  return (path / name).string();
}
