// Picks a user id that no process on this machine uses.
#include "testing/unused_user.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

/// Far above the ids a system gives its users.
constexpr uid_t kFirstTestUser = 1'000'000;
/// Process ids stay below this (the kernel's highest pid_max), so ids made from
/// two live processes' ids never meet.
constexpr uid_t kProcessIdRange = 1u << 22;

/// Whether a process has `id` as its real, effective, saved or file-system user.
bool usedByAProcess(uid_t id) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (!line.starts_with("Uid:")) continue;
      std::istringstream ids(line.substr(4));
      for (uid_t used; ids >> used;)
        if (used == id) return true;
      break;
    }
  }
  return false;
}

/// Whether the id map at `path` (this process's user or group namespace) maps `id`.
bool mapped(const char* path, uid_t id) {
  std::ifstream map(path);
  for (unsigned long inside, outside, count; map >> inside >> outside >> count;)
    if (id >= inside && id - inside < count) return true;
  return false;
}

}  // namespace

std::optional<uid_t> unusedUserId() {
  if (::geteuid() != 0) return std::nullopt;
  for (uid_t id = kFirstTestUser + static_cast<uid_t>(::getpid());; id += kProcessIdRange) {
    if (!mapped("/proc/self/uid_map", id) || !mapped("/proc/self/gid_map", id)) return std::nullopt;
    if (!usedByAProcess(id)) return id;
  }
}
