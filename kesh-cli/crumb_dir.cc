// Lookup of the CRUMB installation folder.
#include "crumb_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Tried in order, the deeper folder first; a folder counts only when it holds the executable.
constexpr const char* kInstallFolders[] = {
    "I:\\New\\CRUMB.Circuit.Simulator\\CRUMB.Circuit.Simulator\\CRUMB.Circuit.Simulator",
    "I:\\New\\CRUMB.Circuit.Simulator\\CRUMB.Circuit.Simulator",
};
constexpr const char* kExecutable = "CRUMBWPF.exe";

}  // namespace

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string findCRUMBDir(const std::string& given) {
  if (!given.empty()) return given;
  // An empty KESH_CRUMB_DIR counts as unset; a given folder or an environment folder is returned
  // without checking that it exists.
  if (const char* env = std::getenv("KESH_CRUMB_DIR"); env && *env) return env;
  for (const char* folder : kInstallFolders) {
    if (fileExists((std::filesystem::path(folder) / kExecutable).string())) return folder;
  }
  return {};
}
