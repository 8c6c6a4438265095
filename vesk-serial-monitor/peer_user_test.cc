// Reading the socket table's answer, and which entries tell a peer's user.
#include "peer_user.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// The address pair every parse below is asked about: kClient is the connecting side (port 40624)
// and kMonitor the listening side (port 9000), both on loopback.
const asio::ip::tcp::endpoint kClient(asio::ip::make_address("127.0.0.1"), 40624);
const asio::ip::tcp::endpoint kMonitor(asio::ip::make_address("127.0.0.1"), 9000);

/// One answer as the kernel sends it for a socket of the given addresses.
struct Answer {
  // The header and the socket record sit back to back, as one message would arrive; answerFor sets
  // nlmsg_len to the size of both.
  nlmsghdr header;
  inet_diag_msg socket;
};

// Builds an established entry with uid 1000 and inode 4242, which the found cases check come back
// unchanged.
Answer answerFor(uint8_t family, const char* src, uint16_t sport, const char* dst, uint16_t dport) {
  Answer a{};
  a.header.nlmsg_len = sizeof a;
  a.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  a.socket.idiag_family = family;
  a.socket.idiag_state = TCP_ESTABLISHED;
  a.socket.idiag_uid = 1000;
  a.socket.idiag_inode = 4242;
  // Ports go in network byte order, as the kernel's record carries them.
  a.socket.id.idiag_sport = htons(sport);
  a.socket.id.idiag_dport = htons(dport);
  // An IPv4 address fills only the first 4 of the field's 16 bytes; the rest stay zero from the
  // value-initialised Answer.
  auto put = [&](uint32_t (&field)[4], const char* text) {
    asio::ip::address address = asio::ip::make_address(text);
    if (family == AF_INET) {
      auto bytes = address.to_v4().to_bytes();
      std::memcpy(field, bytes.data(), bytes.size());
    } else {
      auto bytes = address.to_v6().to_bytes();
      std::memcpy(field, bytes.data(), bytes.size());
    }
  };
  put(a.socket.id.idiag_src, src);
  put(a.socket.id.idiag_dst, dst);
  return a;
}

// The struct's raw bytes, as they would be read off the netlink socket.
std::string bytesOf(const Answer& a) { return std::string(reinterpret_cast<const char*>(&a), sizeof a); }

TEST(PeerUserTest, ReadsOnlyAWholeAnswerAboutTheSocketAskedFor) {
  const Answer client = answerFor(AF_INET, "127.0.0.1", 40624, "127.0.0.1", 9000);
  // Reuses Answer's storage: an nlmsgerr follows the header, and nlmsg_len covers only that much.
  Answer error{};
  error.header.nlmsg_len = NLMSG_LENGTH(sizeof(nlmsgerr));
  error.header.nlmsg_type = NLMSG_ERROR;
  reinterpret_cast<nlmsgerr*>(&error.socket)->error = -ENOENT;
  // Claims one byte more than bytesOf supplies, so the length runs past the data.
  Answer longer = client;
  longer.header.nlmsg_len += 1;
  const struct {
    const char* why;
    std::string answer;
    bool found;
  } cases[] = {
      {"the socket asked for", bytesOf(client), true},
      {"an IPv6 socket talking IPv4", bytesOf(answerFor(AF_INET6, "::ffff:127.0.0.1", 40624, "::ffff:127.0.0.1", 9000)),
       true},
      {"no such socket", bytesOf(error), false},
      {"a listening socket on the client's port",
       bytesOf(answerFor(AF_INET, "127.0.0.1", 40624, "0.0.0.0", 0)), false},
      {"another client", bytesOf(answerFor(AF_INET, "127.0.0.1", 40625, "127.0.0.1", 9000)), false},
      {"another server", bytesOf(answerFor(AF_INET, "127.0.0.1", 40624, "127.0.0.2", 9000)), false},
      {"cut short", bytesOf(client).substr(0, sizeof client - 8), false},
      {"a length beyond its bytes", bytesOf(longer), false},
      {"nothing", "", false},
  };
  // Every found case must report the fields answerFor set, whatever its address family.
  for (const auto& c : cases) {
    std::optional<TcpSocketEntry> entry = parseSocketTableAnswer(c.answer, kClient, kMonitor);
    ASSERT_EQ(entry.has_value(), c.found) << c.why;
    if (!entry) continue;
    EXPECT_EQ(entry->uid, 1000u) << c.why;
    EXPECT_EQ(entry->inode, 4242u) << c.why;
    EXPECT_EQ(entry->state, TCP_ESTABLISHED) << c.why;
  }
}

// Expected: a user only for an established or FIN_WAIT2 entry with a nonzero inode; uid 0 counts
// as a real answer when the socket is held.
TEST(PeerUserTest, OnlyASocketItsOwnerStillHoldsTellsTheUser) {
  const struct {
    const char* why;
    TcpSocketEntry peer;
    std::optional<uid_t> user;
  } cases[] = {
      {"connected and held", {1000, 4242, TCP_ESTABLISHED}, 1000},
      {"held by root", {0, 4242, TCP_ESTABLISHED}, 0},
      {"held, its sending side shut", {1000, 4242, TCP_FIN_WAIT2}, 1000},
      {"closed: the kernel may list it as root's", {0, 0, TCP_TIME_WAIT}, std::nullopt},
      {"closed, still sending its last bytes", {1000, 0, TCP_FIN_WAIT1}, std::nullopt},
      {"still connecting, with the same address pair", {0, 4242, TCP_SYN_SENT}, std::nullopt},
      {"listening", {0, 4242, TCP_LISTEN}, std::nullopt},
  };
  // The optional compares whole, so a user where none is expected fails too.
  for (const auto& c : cases) EXPECT_EQ(heldSocketUser(c.peer), c.user) << c.why;
}

}  // namespace
