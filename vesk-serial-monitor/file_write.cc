// Whole writes.
#include "file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace {

/// Names tried for the new file before giving up, should others be taken.
constexpr int kTempNameAttempts = 100;

/// A hidden name beside path that no other writer is likely to pick:
/// ".NAME.PID-COUNT-CLOCK".
std::string tempNameBeside(const std::string& path) {
  // Shared by all callers in the process and atomic, so threads asking at once each draw a
  // different count; with the pid and the clock it keeps names from one process and from others
  // apart.
  static std::atomic<unsigned> counter{0};
  size_t slash = path.rfind('/');
  // The name starts after the last slash, so the temporary lands in the same directory as path:
  // "dir/a.txt" gives "dir/.a.txt.PID-COUNT-CLOCK", and a bare "a.txt" gives
  // ".a.txt.PID-COUNT-CLOCK".
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  auto clock = std::chrono::steady_clock::now().time_since_epoch().count();
  return path.substr(0, nameStart) + "." + path.substr(nameStart) + "." + std::to_string(::getpid()) + "-" +
         std::to_string(counter.fetch_add(1)) + "-" + std::to_string(clock & 0xFFFFFF);
}

}  // namespace

bool writeAll(int fd, std::string_view bytes) {
  // A write may take fewer bytes than asked, so the loop repeats, each pass dropping what was
  // written from the front of the view until none is left.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure too, so the loop cannot spin without progress.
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
    // errno is kept before close can change it; EIO is reported when the failed write left errno
    // at zero.
    int err = errno ? errno : EIO;
    ::close(fd);
    return failure("write", err);
  }
  if (::close(fd) != 0) return failure("close", errno);
  return std::nullopt;
}

std::optional<std::string> replaceWholeFile(const std::string& path, std::string_view bytes, mode_t mode,
                                            bool exactMode) {
  auto failure = [&](const char* op, int err) { return std::string(op) + " " + path + ": " + std::strerror(err); };
  std::string temp;
  int fd = -1;
  // O_EXCL makes a taken name fail with EEXIST, and only then is a fresh name drawn; any other
  // error ends the search at once, and after kTempNameAttempts taken names the open reports the
  // last errno.
  for (int attempt = 0; fd < 0 && attempt < kTempNameAttempts; ++attempt) {
    temp = tempNameBeside(path);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return failure("open", errno);
  // open applies the umask to mode, so with exactMode fchmod sets it again as given; a failed
  // fchmod skips the write altogether.
  bool written = (!exactMode || ::fchmod(fd, mode) == 0) && writeAll(fd, bytes);
  int err = written ? 0 : (errno ? errno : EIO);
  // A close error is reported only when everything before it succeeded, so the first failure's
  // errno is the one returned.
  if (::close(fd) != 0 && written) {
    written = false;
    err = errno;
  }
  // Only a fully written and closed file is renamed over path; on any failure the temporary is
  // unlinked, so nothing half-written stays beside path.
  if (written && ::rename(temp.c_str(), path.c_str()) == 0) return std::nullopt;
  if (written) err = errno;
  ::unlink(temp.c_str());
  return failure("write", err);
}
