// Whose process sits at the other end of a local TCP connection: the kernel's
// socket table names the user that owns each socket.
#pragma once

#include <sys/types.h>

#include <asio/ip/tcp.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

/// What the socket table holds for one TCP socket.
struct TcpSocketEntry {
  uint32_t uid = 0;
  /// The socket's file; 0 when no process holds the socket any more (closed by
  /// its owner while the connection winds down), and then the kernel may give
  /// root's id in `uid` whoever owned it.
  uint32_t inode = 0;
  /// The connection's TCP state (1 established, ...), as the kernel numbers them.
  uint8_t state = 0;
};

/// The kernel's socket table, asked through the socket diagnostics netlink
/// interface: one request and one answer per lookup, however many sockets the
/// machine holds. Keeps its netlink socket open between lookups; for one
/// thread at a time.
class SocketTable {
 public:
  SocketTable();
  SocketTable(const SocketTable&) = delete;
  SocketTable& operator=(const SocketTable&) = delete;
  ~SocketTable();

  /// The TCP socket bound to `self` and connected to `other`; nullopt when
  /// there is none or the table cannot be asked. A socket bound to a device
  /// (SO_BINDTODEVICE) is found only with that device's index as `device`.
  std::optional<TcpSocketEntry> find(const asio::ip::tcp::endpoint& self, const asio::ip::tcp::endpoint& other,
                                     unsigned device = 0);
  /// The user id of the process at the far end of a connection this process
  /// accepted (`local` is this end, `remote` the far end). Nullopt whenever the
  /// user cannot be known for sure: no such socket, a socket no process holds
  /// any more, or one not in a connected state. A far end bound to the
  /// loopback device is found as well as an unbound one.
  std::optional<uid_t> peerUserId(const asio::ip::tcp::endpoint& local, const asio::ip::tcp::endpoint& remote);

 private:
  bool open();
  /// The answer to request number `sequence`, empty when none came in time.
  std::string_view answerTo(uint32_t sequence);

  int fd_ = -1;
  /// The loopback device's index; 0, asking for unbound sockets only, when it has none.
  const unsigned loopbackDevice_;
  uint32_t sequence_ = 0;
  /// Room for one answer: a message of a few hundred bytes at most.
  std::array<char, 8192> buffer_;
};

/// The user that holds `peer`, the far end of an accepted connection; nullopt
/// for a socket no process holds any more or one not in a connected state.
std::optional<uid_t> heldSocketUser(const TcpSocketEntry& peer);

/// Reads the kernel's answer to the lookup of the socket bound to `self` and
/// connected to `other`: nullopt for an error answer, a malformed or cut one,
/// or one about any other socket.
std::optional<TcpSocketEntry> parseSocketTableAnswer(std::string_view answer, const asio::ip::tcp::endpoint& self,
                                                     const asio::ip::tcp::endpoint& other);
