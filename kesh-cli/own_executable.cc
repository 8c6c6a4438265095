// kesh-cli's own folder.
#include "own_executable.h"

#include <filesystem>

std::string ownExecutableFolder() {
  std::error_code ec;
  // The error_code overload sets ec on failure instead of throwing, so the next line returns
  // empty.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return exe.parent_path().string();
}
