// Locking "kesh.json" across processes, with a bounded wait.
#include "manifest_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

/// True when the open file fd is still the one standing at path.
bool standsAt(int fd, const std::string& path) {
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

/// How one wait for the lock on an open file ended.
enum class LockWait { Locked, TimedOut, Failed };

/// A blocking flock made on a helper thread, as flock itself cannot be given a
/// deadline. A waiter that gives up leaves the file to the helper, which
/// closes it once its flock returns.
struct PendingFlock {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  int err = 0;  // flock's errno, 0 once locked
  bool abandoned = false;
};

/// Starts the helper that blocks in flock on fd; false with *err when no thread can start.
bool startFlockHelper(int fd, const std::shared_ptr<PendingFlock>& pending, int* err) {
  try {
    std::thread([pending, fd] {
      int locked;
      do {
        locked = ::flock(fd, LOCK_EX);
      } while (locked != 0 && errno == EINTR);
      std::lock_guard<std::mutex> hold(pending->mutex);
      pending->done = true;
      pending->err = locked == 0 ? 0 : errno;
      if (pending->abandoned) ::close(fd);
      pending->ended.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    *err = e.code().value();
    return false;
  }
  return true;
}

/// Locks fd exclusively, waiting until deadline at most. Past noticeAt the
/// wait is told once through onLongWait (*told remembers it across waits).
/// On TimedOut fd belongs to the helper; otherwise it stays the caller's.
LockWait lockBefore(int fd, Clock::time_point noticeAt, Clock::time_point deadline,
                    const std::function<void()>& onLongWait, bool* told, int* err) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockWait::Locked;  // nobody else holds it: the usual case
  if (errno != EWOULDBLOCK) {
    *err = errno;
    return LockWait::Failed;
  }
  auto pending = std::make_shared<PendingFlock>();
  if (!startFlockHelper(fd, pending, err)) return LockWait::Failed;
  std::unique_lock<std::mutex> hold(pending->mutex);
  auto done = [&pending] { return pending->done; };
  if (!*told && !pending->ended.wait_until(hold, noticeAt, done)) {
    *told = true;
    hold.unlock();
    onLongWait();
    hold.lock();
  }
  if (!pending->ended.wait_until(hold, deadline, done)) {
    pending->abandoned = true;
    return LockWait::TimedOut;
  }
  *err = pending->err;
  return *err == 0 ? LockWait::Locked : LockWait::Failed;
}

}  // namespace

std::optional<ManifestLock> ManifestLock::acquire(const std::string& path, const std::function<void()>& onLongWait,
                                                  ManifestLockFailure* failure) {
  const Clock::time_point start = Clock::now();
  const Clock::time_point noticeAt = start + kManifestLockNoticeDelay;
  const Clock::time_point deadline = start + kManifestLockWaitLimit;
  bool told = false;
  // Each turn ends when the holder before us replaced the file: then the lock
  // guards a file no longer in use, and the new one is locked instead.
  while (Clock::now() < deadline) {
    // Non-blocking, so a pipe standing at the name cannot hold the command up.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      failure->reason = "open " + path + ": " + std::strerror(errno);
      return std::nullopt;
    }
    int err = 0;
    switch (lockBefore(fd, noticeAt, deadline, onLongWait, &told, &err)) {
      case LockWait::TimedOut:
        failure->timedOut = true;
        return std::nullopt;
      case LockWait::Failed:
        ::close(fd);
        failure->reason = "lock " + path + ": " + std::strerror(err);
        return std::nullopt;
      case LockWait::Locked:
        if (standsAt(fd, path)) return ManifestLock(fd);
        ::close(fd);
    }
  }
  failure->timedOut = true;
  return std::nullopt;
}

ManifestLock::ManifestLock(ManifestLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ManifestLock::~ManifestLock() {
  if (fd_ >= 0) ::close(fd_);
}
