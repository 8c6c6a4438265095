// The lock that commands changing "kesh.json" hold from reading it to writing
// it back, so two of them at once take turns instead of losing a change.
#pragma once

#include <optional>
#include <string>

/// Waiting for the lock gives up after this many tries, each one ended by
/// another command that replaced the file meanwhile; real projects see one
/// or two.
inline constexpr int kMaxManifestLockTries = 1000;

/// An exclusive lock on the file standing at a path. The file is replaced
/// whole when it is written (a new file renamed over the name), so the lock is
/// taken on whatever file stands at the name once it is granted.
class ManifestLock {
 public:
  /// Waits for the lock on path; none, with *error saying why, when nothing
  /// readable stands there or it keeps being replaced.
  static std::optional<ManifestLock> acquire(const std::string& path, std::string* error);

  ManifestLock(ManifestLock&& other) noexcept;
  ManifestLock& operator=(ManifestLock&&) = delete;
  ManifestLock(const ManifestLock&) = delete;
  ~ManifestLock();

 private:
  explicit ManifestLock(int fd) : fd_(fd) {}
  int fd_;
};
