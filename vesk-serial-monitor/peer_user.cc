// Looks a TCP socket up by its exact address pair through the kernel's socket
// diagnostics netlink interface: one request, one answer, however many sockets
// the machine holds.
#include "peer_user.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "readable_wait.h"

namespace {

/// How long to wait for the kernel's answer. It is normally queued before the
/// request's send returns; the bound only keeps a misbehaving kernel from
/// holding the caller.
constexpr std::chrono::milliseconds kSocketTableAnswerWait{500};

/// An address as the socket table stores it: IPv4 in the first word, IPv6 in all four.
using TableAddress = std::array<uint32_t, 4>;

/// IPv4-mapped IPv6 addresses (an IPv6 socket talking to an IPv4 one) compare as IPv4.
asio::ip::address plain(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  return address;
}

int familyOf(const asio::ip::address& address) { return plain(address).is_v4() ? AF_INET : AF_INET6; }

TableAddress toTable(const asio::ip::address& address) {
  TableAddress table{};
  const asio::ip::address a = plain(address);
  if (a.is_v4()) {
    auto bytes = a.to_v4().to_bytes();
    std::memcpy(table.data(), bytes.data(), bytes.size());
  } else {
    auto bytes = a.to_v6().to_bytes();
    std::memcpy(table.data(), bytes.data(), bytes.size());
  }
  return table;
}

asio::ip::address fromTable(const uint32_t (&table)[4], uint8_t family) {
  if (family == AF_INET) {
    asio::ip::address_v4::bytes_type bytes;
    std::memcpy(bytes.data(), table, bytes.size());
    return asio::ip::address_v4(bytes);
  }
  asio::ip::address_v6::bytes_type bytes;
  std::memcpy(bytes.data(), table, bytes.size());
  return plain(asio::ip::address_v6(bytes));
}

bool sameEnd(const uint32_t (&table)[4], uint16_t portInNetworkOrder, uint8_t family,
             const asio::ip::tcp::endpoint& end) {
  if (family != AF_INET && family != AF_INET6) return false;
  return portInNetworkOrder == htons(end.port()) && fromTable(table, family) == plain(end.address());
}

/// The request for the one TCP socket bound to `self` and connected to `other`
/// (and, with a `device` index, also one bound to that device).
struct SocketTableRequest {
  nlmsghdr header;
  inet_diag_req_v2 body;
};

SocketTableRequest requestFor(const asio::ip::tcp::endpoint& self, const asio::ip::tcp::endpoint& other,
                              unsigned device, uint32_t sequence) {
  SocketTableRequest request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = sequence;
  request.body.sdiag_family = static_cast<uint8_t>(familyOf(self.address()));
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0u;
  request.body.id.idiag_sport = htons(self.port());
  request.body.id.idiag_dport = htons(other.port());
  request.body.id.idiag_if = device;
  const TableAddress src = toTable(self.address()), dst = toTable(other.address());
  std::memcpy(request.body.id.idiag_src, src.data(), sizeof request.body.id.idiag_src);
  std::memcpy(request.body.id.idiag_dst, dst.data(), sizeof request.body.id.idiag_dst);
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  return request;
}

/// The states of a socket at one end of a connection that was made: the far
/// end of an accepted connection is in one of them as long as its owner holds
/// it. A socket still connecting (or listening) that happens to have the same
/// address pair is someone else's.
bool connectedState(uint8_t state) {
  switch (state) {
    case TCP_ESTABLISHED:
    case TCP_FIN_WAIT1:
    case TCP_FIN_WAIT2:
    case TCP_CLOSE_WAIT:
    case TCP_CLOSING:
    case TCP_LAST_ACK:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<TcpSocketEntry> parseSocketTableAnswer(std::string_view answer, const asio::ip::tcp::endpoint& self,
                                                     const asio::ip::tcp::endpoint& other) {
  nlmsghdr header;
  if (answer.size() < sizeof header) return std::nullopt;
  std::memcpy(&header, answer.data(), sizeof header);
  if (header.nlmsg_len < sizeof header || header.nlmsg_len > answer.size()) return std::nullopt;
  if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY) return std::nullopt;  // an error answer: no such socket
  inet_diag_msg socket;
  if (header.nlmsg_len - NLMSG_HDRLEN < sizeof socket) return std::nullopt;
  std::memcpy(&socket, answer.data() + NLMSG_HDRLEN, sizeof socket);
  // The kernel falls back to a listening socket when no connection has the
  // pair; that, or any other socket, is not the one asked about.
  if (!sameEnd(socket.id.idiag_src, socket.id.idiag_sport, socket.idiag_family, self) ||
      !sameEnd(socket.id.idiag_dst, socket.id.idiag_dport, socket.idiag_family, other))
    return std::nullopt;
  return TcpSocketEntry{socket.idiag_uid, socket.idiag_inode, socket.idiag_state};
}

SocketTable::SocketTable() : loopbackDevice_(::if_nametoindex("lo")) { open(); }

SocketTable::~SocketTable() {
  if (fd_ >= 0) ::close(fd_);
}

bool SocketTable::open() {
  if (fd_ < 0) fd_ = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  return fd_ >= 0;
}

std::optional<TcpSocketEntry> SocketTable::find(const asio::ip::tcp::endpoint& self,
                                                const asio::ip::tcp::endpoint& other, unsigned device) {
  if (!open()) return std::nullopt;  // tried again next time: descriptors may run short for a while
  const SocketTableRequest request = requestFor(self, other, device, ++sequence_);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = ::sendto(fd_, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(sizeof request)) return std::nullopt;
  return parseSocketTableAnswer(answerTo(sequence_), self, other);
}

std::string_view SocketTable::answerTo(uint32_t sequence) {
  const auto deadline = std::chrono::steady_clock::now() + kSocketTableAnswerWait;
  for (;;) {
    sockaddr_nl from{};
    socklen_t fromLength = sizeof from;
    const ssize_t got = ::recvfrom(fd_, buffer_.data(), buffer_.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitReadable(fd_, deadline)) return {};
      continue;
    }
    nlmsghdr header;
    const std::string_view answer(buffer_.data(), static_cast<size_t>(got));
    if (answer.size() < sizeof header) continue;
    std::memcpy(&header, answer.data(), sizeof header);
    // Only the kernel's own answer to this request counts: never a message
    // another process sent here, nor a late one to an earlier request.
    if (from.nl_pid == 0 && header.nlmsg_seq == sequence) return answer;
  }
}

std::optional<uid_t> SocketTable::peerUserId(const asio::ip::tcp::endpoint& local,
                                             const asio::ip::tcp::endpoint& remote) {
  // A client may have bound its socket to the loopback device, the one device
  // that reaches 127.0.0.1: the kernel finds such a socket only when asked with
  // that device, and finds an unbound one that way too.
  std::optional<TcpSocketEntry> peer = find(remote, local, loopbackDevice_);
  return peer ? heldSocketUser(*peer) : std::nullopt;
}

std::optional<uid_t> heldSocketUser(const TcpSocketEntry& peer) {
  // A socket its owner has closed may be listed as root's: only a held one tells its user.
  if (peer.inode == 0 || !connectedState(peer.state)) return std::nullopt;
  return static_cast<uid_t>(peer.uid);
}
