// Repository-root search and program lookup.
#include "repo_root.h"

#include "own_executable.h"

#include <filesystem>
#include <system_error>

#include "child_process.h"
#include "crumb_dir.h"

namespace fs = std::filesystem;

namespace {

// Folders above kesh-cli's executable that may hold the root (an installed
// binary sits a few build folders deep).
constexpr int kLevelsAboveExecutable = 4;
// Folders above the working directory that may hold the root.
constexpr int kLevelsAboveWorkingDir = 2;

std::string withoutTrailingSeparator(fs::path p) {
  std::string text = p.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string searchAboveExecutable() {
  fs::path dir = ownExecutableFolder();
  if (dir.empty()) return "";
  for (int level = 0; level <= kLevelsAboveExecutable; ++level) {
    if (fileExists((dir / kFirmwareSource).string())) return dir.string();
    dir = dir.parent_path();
  }
  return "";
}

std::string searchAboveWorkingDir() {
  fs::path relative = ".";
  for (int level = 0; level <= kLevelsAboveWorkingDir; ++level) {
    std::error_code ec;
    if (fs::exists(relative / kFirmwareSource, ec)) {
      fs::path absolute = fs::absolute(relative, ec);
      return withoutTrailingSeparator(ec ? relative : absolute);
    }
    relative = level == 0 ? fs::path("..") : relative / "..";
  }
  return "";
}

}  // namespace

std::string findRepoRoot() {
  std::string root = searchAboveExecutable();
  return root.empty() ? searchAboveWorkingDir() : root;
}

std::string findTool(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return "";
  return findOnPath(name);
}
