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
  /// Otherwise the system's reason: "open FOLDER: REASON" or "lock FOLDER: REASON".
  std::string reason;
};

/// An exclusive lock on the folder that holds "kesh.json". The file itself is
/// replaced whole at every write (a new file renamed over the name), so a lock
/// on it would guard a file no longer in use after a command's first write;
/// the folder stays, and one lock covers a command that writes many times.
class ManifestLock {
 public:
  /// Waits for the lock on folder, at most kManifestLockWaitLimit; onLongWait
  /// is called once should the wait pass kManifestLockNoticeDelay. None, with
  /// *failure saying why, when the folder cannot be opened or the wait ends first.
  static std::optional<ManifestLock> acquire(const std::string& folder, const std::function<void()>& onLongWait,
                                             ManifestLockFailure* failure);

  ManifestLock(ManifestLock&& other) noexcept;
  ManifestLock& operator=(ManifestLock&&) = delete;
  ManifestLock(const ManifestLock&) = delete;
  ~ManifestLock();

 private:
  explicit ManifestLock(int fd) : fd_(fd) {}
  int fd_;
};
