// Locking the folder of "kesh.json" across processes, with a bounded wait.
#include "manifest_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "project_files.h"

namespace {

using Clock = std::chrono::steady_clock;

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
/// wait is told once through onLongWait. On TimedOut fd belongs to the
/// helper; otherwise it stays the caller's.
LockWait lockBefore(int fd, Clock::time_point noticeAt, Clock::time_point deadline,
                    const std::function<void()>& onLongWait, int* err) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockWait::Locked;  // nobody else holds it: the usual case
  if (errno != EWOULDBLOCK) {
    *err = errno;
    return LockWait::Failed;
  }
  auto pending = std::make_shared<PendingFlock>();
  if (!startFlockHelper(fd, pending, err)) return LockWait::Failed;
  std::unique_lock<std::mutex> hold(pending->mutex);
  auto done = [&pending] { return pending->done; };
  if (!pending->ended.wait_until(hold, noticeAt, done)) {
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

std::optional<ManifestLock> ManifestLock::acquire(const std::string& folder, const std::function<void()>& onLongWait,
                                                  ManifestLockFailure* failure) {
  const Clock::time_point start = Clock::now();
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    failure->reason = "open " + folderName(folder) + ": " + std::strerror(errno);
    return std::nullopt;
  }
  int err = 0;
  switch (lockBefore(fd, start + kManifestLockNoticeDelay, start + kManifestLockWaitLimit, onLongWait, &err)) {
    case LockWait::Locked:
      return ManifestLock(fd);
    case LockWait::TimedOut:
      failure->timedOut = true;
      return std::nullopt;
    case LockWait::Failed:
      break;
  }
  ::close(fd);
  failure->reason = "lock " + folderName(folder) + ": " + std::strerror(err);
  return std::nullopt;
}

ManifestLock::ManifestLock(ManifestLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ManifestLock::~ManifestLock() {
  if (fd_ >= 0) ::close(fd_);
}
