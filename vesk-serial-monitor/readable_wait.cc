// Waiting for a descriptor to become readable.
#include "readable_wait.h"

#include <poll.h>

#include <cerrno>

bool waitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Rounding up makes a deadline 0.4 ms away wait 1 ms rather than return at once; the time left
    // is recomputed after each EINTR.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd, POLLIN, 0};
    const int n = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}
