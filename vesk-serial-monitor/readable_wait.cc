// Waiting for a descriptor to become readable or writable.
#include "readable_wait.h"

#include <poll.h>

#include <cerrno>

namespace {

bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd, events, 0};
    const int n = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

}  // namespace

bool waitReadable(int fd, std::chrono::steady_clock::time_point deadline) { return waitFor(fd, POLLIN, deadline); }

bool waitWritable(int fd, std::chrono::steady_clock::time_point deadline) { return waitFor(fd, POLLOUT, deadline); }
