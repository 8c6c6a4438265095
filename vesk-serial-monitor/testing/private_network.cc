// Entering a private network namespace for control-port tests.
#include "testing/private_network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// The fixed port that the fallback test binds. The message in checkControlPortFree spells out 9000
// itself, so a change here must be made there too.
constexpr unsigned short kControlPort = 9000;

// Process-wide and unlocked. It is set only by isolateControlPort, and only after the namespace is
// entered and loopback is configured.
bool privateNetwork = false;

// Succeeds only when the whole text goes out in one write. A failed open or a short write counts
// as failure.
bool writeProcFile(const char* path, const std::string& text) {
  int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

/// A new network namespace, first directly (root), then inside a user
/// namespace that maps the caller to root.
bool enterNetworkNamespace() {
  // A plain unshare needs the privilege to make network namespaces, as root has. Without it, the
  // user namespace made in the same call supplies that privilege.
  if (::unshare(CLONE_NEWNET) == 0) return true;
  // Read before the unshare below, because inside the new user namespace the ids read as unmapped
  // until uid_map and gid_map are written.
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
  // The result is not checked. If denying setgroups was needed and failed, the gid_map write below
  // fails and is reported.
  writeProcFile("/proc/self/setgroups", "deny");
  // Maps id 0 inside to the caller's id outside, one id long. For example, uid 1000 gives "0 1000
  // 1".
  return writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

/// Brings loopback up and gives it a second, non-loopback address.
std::string configureLoopback() {
  // A datagram socket serves only as the handle for the interface ioctls below. It is never bound.
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string("socket: ") + std::strerror(errno);
  ifreq req{};
  // The value-initialised ifreq plus the IFNAMSIZ-1 limit keeps the name zero-terminated.
  std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
  std::string error;
  // The flags are read first, so that OR-ing in IFF_UP keeps every other flag lo already has.
  if (::ioctl(fd, SIOCGIFFLAGS, &req) != 0) {
    error = std::string("reading the flags of lo: ") + std::strerror(errno);
  } else {
    req.ifr_flags |= IFF_UP;
    if (::ioctl(fd, SIOCSIFFLAGS, &req) != 0) error = std::string("bringing lo up: ") + std::strerror(errno);
  }
  // The second address is added only when loopback came up. Otherwise the first error is kept.
  if (error.empty()) {
    ifreq alias{};
    // The "lo:1" label puts kOutsideTestAddress on the loopback interface as an alias, beside
    // 127.0.0.1.
    std::strncpy(alias.ifr_name, "lo:1", IFNAMSIZ - 1);
    auto* addr = reinterpret_cast<sockaddr_in*>(&alias.ifr_addr);
    addr->sin_family = AF_INET;
    ::inet_pton(AF_INET, kOutsideTestAddress, &addr->sin_addr);
    if (::ioctl(fd, SIOCSIFADDR, &alias) != 0) {
      error = std::string("adding ") + kOutsideTestAddress + ": " + std::strerror(errno);
    }
  }
  ::close(fd);
  // Empty on success. Otherwise the message names the step that failed first.
  return error;
}

}  // namespace

bool inPrivateNetwork() { return privateNetwork; }

std::string checkControlPortFree() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string("socket: ") + std::strerror(errno);
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(kControlPort);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // Saved before close, which may overwrite errno.
  int err = errno;
  ::close(fd);
  if (rc == 0) return "";
  return "port 9000 on 127.0.0.1 is taken by a program these tests did not start (" +
         std::string(std::strerror(err)) +
         ") and no private network namespace could be made: stop that program, or run the tests as "
         "root or where unprivileged user namespaces are allowed";
}

std::string isolateControlPort() {
  // No namespace could be made, so privateNetwork stays false and the answer depends only on
  // whether the shared port is free.
  if (!enterNetworkNamespace()) return checkControlPortFree();
  std::string error = configureLoopback();
  // The process is already inside the new namespace here, so checking the outside port would not
  // help. The error is returned instead.
  if (!error.empty()) return "private network namespace: " + error;
  privateNetwork = true;
  return "";
}
