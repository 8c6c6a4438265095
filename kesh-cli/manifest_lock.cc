// Locking "kesh.json" across processes.
#include "manifest_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

/// True when the open file fd is still the one standing at path.
bool standsAt(int fd, const std::string& path) {
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

std::optional<ManifestLock> ManifestLock::acquire(const std::string& path, std::string* error) {
  for (int tries = 0; tries < kMaxManifestLockTries; ++tries) {
    // Non-blocking, so a pipe standing at the name cannot hold the command up.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      *error = "open " + path + ": " + std::strerror(errno);
      return std::nullopt;
    }
    int locked;
    do {
      locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      *error = "lock " + path + ": " + std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    // The holder before us may have replaced the file: then this lock guards
    // a file no longer in use, and the new one is locked instead.
    if (standsAt(fd, path)) return ManifestLock(fd);
    ::close(fd);
  }
  *error = path + " was replaced " + std::to_string(kMaxManifestLockTries) + " times while waiting for its lock";
  return std::nullopt;
}

ManifestLock::ManifestLock(ManifestLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ManifestLock::~ManifestLock() {
  if (fd_ >= 0) ::close(fd_);
}
