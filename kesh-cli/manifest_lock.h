// The lock that commands changing "kesh.json" hold from reading it to writing
// it back, so two of them at once take turns instead of losing a change.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

/// Another add holds the lock for milliseconds: a wait this long is worth a word.
inline constexpr std::chrono::milliseconds kManifestLockNoticeDelay{1000};
/// The longest wait for the lock. A holder that keeps it this long is stuck or
/// is not kesh-cli, and the command gives up with nothing written.
inline constexpr std::chrono::seconds kManifestLockWaitLimit{20};

/// Why acquire gave no lock.
struct ManifestLockFailure {
  /// The lock stayed held for kManifestLockWaitLimit.
  bool timedOut = false;
  /// Otherwise the system's reason: "open PATH: REASON" or "lock PATH: REASON".
  std::string reason;
};

/// An exclusive lock on the file standing at a path. The file is replaced
/// whole when it is written (a new file renamed over the name), so the lock is
/// taken on whatever file stands at the name once it is granted.
class ManifestLock {
 public:
  /// Waits for the lock on path, at most kManifestLockWaitLimit in all;
  /// onLongWait is called once should the wait pass kManifestLockNoticeDelay.
  /// None, with *failure saying why, when nothing readable stands there or
  /// the wait ends first.
  static std::optional<ManifestLock> acquire(const std::string& path, const std::function<void()>& onLongWait,
                                             ManifestLockFailure* failure);

  ManifestLock(ManifestLock&& other) noexcept;
  ManifestLock& operator=(ManifestLock&&) = delete;
  ManifestLock(const ManifestLock&) = delete;
  ~ManifestLock();

 private:
  explicit ManifestLock(int fd) : fd_(fd) {}
  int fd_;
};
