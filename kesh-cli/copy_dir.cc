// A tree copy with an explicit stack, so deep trees cannot exhaust the call stack.
#include "copy_dir.h"

#include "file_read.h"
#include "file_write.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Folders nested deeper than this under the copied root are reported, not copied
// (a guard against link loops that present themselves as folders).
constexpr size_t kMaxDepth = 256;

std::string failure(const char* op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + std::strerror(err);
}

CmdError writeFile(const std::string& from, const std::string& to, mode_t mode) {
  std::string readError;
  std::optional<std::string> bytes = readWholeFile(from, &readError, kMaxCopiedFileBytes);
  if (!bytes) return readError;
  return writeWholeFile(to, *bytes, mode & 07777);
}

/// One entry waiting to be visited, with its depth below the root.
struct PendingEntry {
  fs::path path;
  size_t depth;
};

// The entry's information as the walk sees it (links not followed), or the walk's error.
CmdError examine(const fs::path& path, DirEntryInfo* info) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return failure("lstat", path.string(), errno);
  info->name = path.filename().string();
  info->mode = st.st_mode & 07777;
  info->isDir = S_ISDIR(st.st_mode);
  return std::nullopt;
}

// A folder's entries in reverse byte order, so popping from a stack visits them in order.
CmdError listReversed(const fs::path& dir, std::vector<fs::path>* out) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) out->push_back(it->path());
  if (ec) return "open " + dir.string() + ": " + ec.message();
  std::sort(out->begin(), out->end(), [](const fs::path& a, const fs::path& b) { return a.native() > b.native(); });
  return std::nullopt;
}

}  // namespace

CmdError copyDirEntry(const std::string& source, const std::string& target, const std::string& path,
                      const DirEntryInfo& info, const CmdError& walkError) {
  if (walkError) return walkError;
  fs::path relative = fs::path(path).lexically_relative(source);
  fs::path to = relative == "." ? fs::path(target) : fs::path(target) / relative;
  if (info.isDir) {
    // Like mkdir -p: an existing folder (the root's target) keeps its own mode.
    std::error_code ec;
    if (fs::is_directory(to, ec)) return std::nullopt;
    fs::create_directories(to.parent_path(), ec);
    if (::mkdir(to.c_str(), info.mode & 07777) != 0 && errno != EEXIST) return failure("mkdir", to.string(), errno);
    return std::nullopt;
  }
  return writeFile(path, to.string(), info.mode);
}

CmdError copyDir(const std::string& source, const std::string& target) {
  std::vector<PendingEntry> stack{{fs::path(source), 0}};
  while (!stack.empty()) {
    PendingEntry entry = std::move(stack.back());
    stack.pop_back();
    DirEntryInfo info;
    CmdError walkError = examine(entry.path, &info);
    std::vector<fs::path> children;
    if (!walkError && info.isDir) {
      if (entry.depth >= kMaxDepth) {
        walkError = "folder nesting deeper than " + std::to_string(kMaxDepth) + " at " + entry.path.string();
      } else {
        walkError = listReversed(entry.path, &children);
      }
    }
    if (CmdError err = copyDirEntry(source, target, entry.path.string(), info, walkError)) return err;
    for (auto& child : children) stack.push_back({std::move(child), entry.depth + 1});
  }
  return std::nullopt;
}
