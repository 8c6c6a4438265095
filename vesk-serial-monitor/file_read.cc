// Whole-file reads.
#include "file_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kChunkBytes = 64 * 1024;

std::nullopt_t fail(std::string* error, const char* op, const std::string& path, int err) {
  if (error) *error = std::string(op) + " " + path + ": " + std::strerror(err);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> readWholeFile(const std::string& path, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(error, "open", path, errno);
  std::string bytes;
  char chunk[kChunkBytes];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;  // a folder opens and fails here
      ::close(fd);
      return fail(error, "read", path, err);
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}
