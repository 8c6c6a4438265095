// Whole writes.
#include "file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes, mode_t mode) {
  auto failure = [&](const char* op, int err) { return std::string(op) + " " + path + ": " + std::strerror(err); };
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return failure("open", errno);
  if (!writeAll(fd, bytes)) {
    int err = errno ? errno : EIO;
    ::close(fd);
    return failure("write", err);
  }
  if (::close(fd) != 0) return failure("close", errno);
  return std::nullopt;
}
