// Test support: waiting until a program has read a file, so a test can act at a
// known point of a script (an INCLUDE, a cat) without sleeping.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace clitest {

/// Watches one existing file for being opened and closed again without a write.
class ReadWatch {
 public:
  explicit ReadWatch(const std::filesystem::path& file) : fd_(::inotify_init1(IN_CLOEXEC)) {
    if (fd_ >= 0) ::inotify_add_watch(fd_, file.c_str(), IN_CLOSE_NOWRITE);
  }
  ~ReadWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadWatch(const ReadWatch&) = delete;
  ReadWatch& operator=(const ReadWatch&) = delete;

  /// True once the file has been read; false when timeout passes first.
  bool waitForRead(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    return fd_ >= 0 && ::poll(&p, 1, static_cast<int>(timeout.count())) == 1;
  }

 private:
  int fd_;
};

}  // namespace clitest
