// The private network namespace that every control-port test process runs in,
// and the check that stands in for it where no namespace can be had.
#include "testing/private_network.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

TEST(PrivateNetwork, TestsRunInANetworkNamespaceOfTheirOwn) {
  if (::geteuid() != 0 && !inPrivateNetwork()) GTEST_SKIP() << "no namespaces here: the fallback check ran";
  ASSERT_TRUE(inPrivateNetwork());
  // Only loopback is there, carrying the test's own outside address.
  bool outsideAddress = false;
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    const std::string name = i->ifa_name;
    EXPECT_TRUE(name == "lo" || name.starts_with("lo:")) << name;
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
    outsideAddress = outsideAddress || std::string(text) == kOutsideTestAddress;
  }
  freeifaddrs(list);
  EXPECT_TRUE(outsideAddress);
}

TEST(PrivateNetwork, FallbackCheckNamesATakenControlPort) {
  EXPECT_EQ(checkControlPortFree(), "");
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(9000);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  EXPECT_NE(checkControlPortFree().find("port 9000 on 127.0.0.1 is taken"), std::string::npos);
  ::close(fd);
  EXPECT_EQ(checkControlPortFree(), "");
}

}  // namespace
