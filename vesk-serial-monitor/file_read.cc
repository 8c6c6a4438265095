// Whole-file reads of regular files, bounded in size.
#include "file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kChunkBytes = 64 * 1024;

std::nullopt_t fail(FileReadFailure* failure, FileReadFault fault, const char* op, const std::string& path,
                    const std::string& reason) {
  if (failure) *failure = {fault, std::string(op) + " " + path + ": " + reason};
  return std::nullopt;
}

std::nullopt_t failNotRegular(FileReadFailure* failure, const std::string& path, mode_t mode) {
  // A folder keeps the reason its read would give.
  if (S_ISDIR(mode)) return fail(failure, FileReadFault::NotRegularFile, "read", path, std::strerror(EISDIR));
  return fail(failure, FileReadFault::NotRegularFile, "open", path, "not a regular file");
}

std::nullopt_t failTooLarge(FileReadFailure* failure, const std::string& path, size_t maxBytes) {
  return fail(failure, FileReadFault::TooLarge, "read", path,
              "larger than the limit of " + std::to_string(maxBytes) + " bytes");
}

/// Reads fd to its end, giving up (TooLarge) as soon as it holds more than maxBytes.
std::optional<std::string> readBounded(int fd, const std::string& path, size_t expected, size_t maxBytes,
                                       FileReadFailure* failure) {
  std::string bytes;
  bytes.reserve(expected);
  char chunk[kChunkBytes];
  for (;;) {
    // One byte beyond the bound is enough to know the file is too large.
    const size_t room = std::min(sizeof chunk, maxBytes + 1 - bytes.size());
    ssize_t n = ::read(fd, chunk, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(failure, FileReadFault::CannotRead, "read", path, std::strerror(errno));
    if (n == 0) return bytes;
    bytes.append(chunk, static_cast<size_t>(n));
    // A file may grow after it was examined (or, like those under /proc, report no size).
    if (bytes.size() > maxBytes) return failTooLarge(failure, path, maxBytes);
  }
}

/// Opens the regular file that pathFd (an O_PATH handle) refers to for reading
/// and reads it whole.
std::optional<std::string> readExamined(int pathFd, const std::string& path, size_t expected, size_t maxBytes,
                                        FileReadFailure* failure) {
  const std::string handle = "/proc/self/fd/" + std::to_string(pathFd);
  int fd = ::open(handle.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // Without /proc the examined file cannot be reopened as itself; reading by
    // name again would bring back the race the handle is there to close.
    const std::string reason = errno == ENOENT ? "cannot reopen it through /proc/self/fd" : std::strerror(errno);
    return fail(failure, FileReadFault::CannotRead, "open", path, reason);
  }
  std::optional<std::string> bytes = readBounded(fd, path, std::min(expected, maxBytes), maxBytes, failure);
  ::close(fd);
  return bytes;
}

}  // namespace

std::optional<std::string> readWholeFile(const std::string& path, FileReadFailure* failure, size_t maxBytes) {
  // The path is examined through a handle that does not open what it names:
  // opening a pipe releases a writer waiting on it (or waits for one), and
  // opening a serial device can reset the board behind it. The file examined is
  // then reopened through that handle, so a rename over the path in between
  // cannot swap in anything else.
  int pathFd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (pathFd < 0) return fail(failure, FileReadFault::CannotRead, "open", path, std::strerror(errno));
  std::optional<std::string> bytes;
  struct stat st {};
  if (::fstat(pathFd, &st) != 0) {
    bytes = fail(failure, FileReadFault::CannotRead, "open", path, std::strerror(errno));
  } else if (!S_ISREG(st.st_mode)) {
    bytes = failNotRegular(failure, path, st.st_mode);
  } else if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    bytes = failTooLarge(failure, path, maxBytes);
  } else {
    bytes = readExamined(pathFd, path, static_cast<size_t>(st.st_size), maxBytes, failure);
  }
  ::close(pathFd);
  return bytes;
}

std::optional<std::string> readWholeFile(const std::string& path, std::string* error, size_t maxBytes) {
  FileReadFailure failure;
  std::optional<std::string> bytes = readWholeFile(path, &failure, maxBytes);
  if (!bytes && error) *error = std::move(failure.message);
  return bytes;
}
