// A writer blocked on a named pipe until a reader opens it.
#include "blocked_fifo_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

BlockedFifoWriter::BlockedFifoWriter(const std::string& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path);
  handle_ = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (handle_ < 0) throw std::runtime_error("cannot hold the FIFO: " + path);
  writer_ = std::thread([this] {
    int fd = openFifo(O_WRONLY);
    released_ = true;
    if (fd >= 0) ::close(fd);
  });
}

BlockedFifoWriter::~BlockedFifoWriter() {
  while (!released_) {
    int fd = openFifo(O_RDONLY | O_NONBLOCK);
    if (fd < 0) continue;
    // Held until the writer has seen it, so the release cannot be missed.
    while (!released_) std::this_thread::yield();
    ::close(fd);
  }
  writer_.join();
  ::close(handle_);
}

int BlockedFifoWriter::openFifo(int flags) const {
  const std::string self = "/proc/self/fd/" + std::to_string(handle_);
  return ::open(self.c_str(), flags | O_CLOEXEC);
}

bool BlockedFifoWriter::neverOpenedForReading() const {
  if (released_) return false;
  int fd = openFifo(O_WRONLY | O_NONBLOCK);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == ENXIO && !released_;
}
