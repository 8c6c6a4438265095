// Project folders and files with the modes kesh-cli gives them.
#include "project_files.h"

#include "file_write.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";
constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;

}  // namespace

std::string joinPath(std::string_view base, std::string_view relative) {
  fs::path joined = base.empty() ? fs::path(relative) : fs::path(base) / fs::path(relative);
  std::string clean = joined.lexically_normal().string();
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  return clean.empty() ? "." : clean;
}

bool pathExists(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

CmdError makeFolders(const std::string& path) {
  // Each missing level in turn, so every one gets the same mode.
  fs::path prefix;
  for (const fs::path& part : fs::path(path)) {
    prefix /= part;
    if (part.empty() || part == "." || part == "/") continue;
    if (::mkdir(prefix.c_str(), kFolderMode) == 0) continue;
    int err = errno;
    std::error_code ec;
    if (err == EEXIST && fs::is_directory(prefix, ec)) continue;
    return "mkdir " + prefix.string() + ": " + std::strerror(err == EEXIST ? ENOTDIR : err);
  }
  return std::nullopt;
}

CmdError writeProjectFile(const std::string& path, std::string_view text) {
  return writeWholeFile(path, text, kFileMode);
}

std::string_view trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}
