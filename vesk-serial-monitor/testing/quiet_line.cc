// The pseudo-terminal nobody reads.
#include "testing/quiet_line.h"

#include <poll.h>
#include <unistd.h>

#include "testing/pseudo_terminal.h"

namespace {

/// How long readUntil waits for more bytes before it gives up.
constexpr int kQuietMs = 10000;

}  // namespace

QuietLine::QuietLine() {
  PseudoTerminal pty = openRawPseudoTerminal();
  master_ = pty.master;
  slave_ = pty.slave;
  path_ = pty.path;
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
