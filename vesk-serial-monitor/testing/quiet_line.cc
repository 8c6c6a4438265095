// The pseudo-terminal nobody reads.
#include "testing/quiet_line.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace {

/// How long readUntil waits for more bytes before it gives up.
constexpr int kQuietMs = 10000;

}  // namespace

QuietLine::QuietLine() {
  char name[256] = {};
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  path_ = name;
  // Programs that tests start must not inherit the far end.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  termios raw{};
  tcgetattr(slave_, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave_, TCSANOW, &raw);
}

QuietLine::~QuietLine() {
  close(slave_);
  close(master_);
}

std::string QuietLine::readUntil(const std::string& tail) {
  std::string got;
  char buffer[4096];
  while (!got.ends_with(tail)) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, kQuietMs) <= 0) break;
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}
