// Looking up the user of a real loopback connection's far end.
#include "peer_user.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/read.hpp>

#include <utility>

namespace {

using asio::ip::tcp;

// A client that shut its sending side but holds its socket tells its user, one
// bound to the loopback device too; a socket closed before the lookup tells
// none, whatever the kernel lists for it (and the monitor then serves the
// connection).
TEST(PeerUserTest, FindsTheUserWhileThePeerHoldsItsSocketAndNoneOnceClosed) {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  const uint16_t port = acceptor.local_endpoint().port();
  SocketTable table;
  for (const auto& [address, bound] : {std::pair{"127.0.0.1", false}, {"::ffff:127.0.0.1", false}, {"127.0.0.1", true}}) {
    SCOPED_TRACE(bound ? "bound to the loopback device" : "unbound");
    tcp::socket client(io), served(io);
    asio::error_code ec;
    const tcp::endpoint to(asio::ip::make_address(address), port);
    client.open(to.protocol());
    if (bound) {
      ASSERT_EQ(::setsockopt(client.native_handle(), SOL_SOCKET, SO_BINDTODEVICE, "lo", 3), 0);
    }
    client.connect(to, ec);
    if (ec && std::string(address) != "127.0.0.1") continue;  // no IPv6 here
    ASSERT_FALSE(ec) << address << ": " << ec.message();
    acceptor.accept(served);
    const tcp::endpoint local = served.local_endpoint(), remote = served.remote_endpoint();
    EXPECT_EQ(table.peerUserId(local, remote), ::geteuid()) << address;
    EXPECT_EQ(table.peerUserId(local, tcp::endpoint(remote.address(), remote.port() ^ 1)), std::nullopt) << "no such peer";

    client.shutdown(tcp::socket::shutdown_send);
    char byte;
    asio::read(served, asio::buffer(&byte, 1), ec);
    ASSERT_EQ(ec, asio::error::eof) << address;
    EXPECT_EQ(table.peerUserId(local, remote), ::geteuid()) << address << ": held, its sending side shut";

    client.close();
    EXPECT_EQ(table.peerUserId(local, remote), std::nullopt) << address << ": closed by its owner";
  }
}

}  // namespace
