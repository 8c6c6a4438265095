// Project folders and files with the modes kesh-cli gives them.
#include "project_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "replace_file.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";
// This is the mode asked of mkdir for each level it makes; mkdir applies the process umask to it.
constexpr mode_t kFolderMode = 0755;

}  // namespace

// Example: joinPath("a/", "./b//c/") normalizes to "a/b/c/" and loses its last separator, giving
// "a/b/c". An empty result becomes ".", and a lone "/" stays.
std::string joinPath(std::string_view base, std::string_view relative) {
  fs::path joined = base.empty() ? fs::path(relative) : fs::path(base) / fs::path(relative);
  std::string clean = joined.lexically_normal().string();
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  return clean.empty() ? "." : clean;
}

bool pathExists(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow the last link, so a dangling link counts. A status error other
  // than not-found makes the result false.
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

namespace {

std::string linkError(const fs::path& path) {
  return "refusing to write through the symbolic link " + path.string() + " (it may lead out of the project)";
}

/// Calls visit(prefix) for root/part1, root/part1/part2, … down to root/relative;
/// stops at the first error visit returns.
template <typename Visit>
CmdError forEachLevel(const ProjectPlace& place, Visit visit) {
  // Example: root "." and relative "src/a/x.cc" visit "src", "src/a" and "src/a/x.cc". The root
  // itself is never visited, so a link in it is followed.
  fs::path prefix = place.root == "." ? fs::path() : fs::path(place.root);  // names stay as the user gave them
  for (const fs::path& part : fs::path(place.relative).lexically_normal()) {
    if (part.empty() || part == ".") continue;
    prefix /= part;
    if (CmdError error = visit(prefix)) return error;
  }
  return std::nullopt;
}

/// The kind of what stands at path, a link itself or what it leads to; none when
/// nothing does.
std::optional<mode_t> kindAt(const fs::path& path, bool followLink = false) {
  struct stat info;
  if ((followLink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) return std::nullopt;
  return info.st_mode & S_IFMT;
}

/// Each missing level in turn, so every one gets the same mode.
CmdError makeLevels(const ProjectPlace& place, bool throughLinks) {
  return forEachLevel(place, [throughLinks](const fs::path& folder) -> CmdError {
    std::optional<mode_t> kind = kindAt(folder);
    int err = 0;
    if (!kind) {
      if (::mkdir(folder.c_str(), kFolderMode) == 0) return std::nullopt;
      err = errno;
      // err keeps mkdir's errno, which is the one reported when nothing is there after all. A
      // folder that another process made meanwhile is accepted.
      kind = kindAt(folder);  // made meanwhile by someone else, or nothing there
    }
    if (kind == S_IFLNK) {
      if (!throughLinks) return linkError(folder);
      kind = kindAt(folder, true);
      // For a dangling link, the errno that stat left is reported.
      if (!kind) err = errno;
    }
    if (kind == S_IFDIR) return std::nullopt;
    return "mkdir " + folder.string() + ": " + std::strerror(kind ? ENOTDIR : err);
  });
}

}  // namespace

// With an empty root, every level of path, from its first part, is checked or made, and links on
// the way are followed.
CmdError makeFolders(const std::string& path) { return makeLevels({"", path}, true); }

// Example: in /home/u/p, "src/x.cc" gives {".", "src/x.cc"}, while "../q/x.cc" lies outside and
// gives {"../q", "x.cc"}. Both steps are lexical, so links are not resolved.
ProjectPlace projectPlace(const std::string& path) {
  std::error_code noCwd, noAbsolute;
  fs::path cwd = fs::current_path(noCwd);
  fs::path absolute = fs::absolute(path, noAbsolute).lexically_normal();
  if (!noCwd && !noAbsolute) {
    fs::path below = absolute.lexically_relative(cwd);
    // below is empty when the two paths cannot be related, and it starts with ".." when path lies
    // outside the working directory.
    if (!below.empty() && *below.begin() != "..") return {".", below.string()};
  }
  fs::path plain = fs::path(path).lexically_normal();
  return {plain.parent_path().empty() ? "." : plain.parent_path().string(), plain.filename().string()};
}

CmdError makeProjectFolders(const ProjectPlace& place) { return makeLevels(place, false); }

// Only links count here. Missing levels pass, so this can run before anything is made.
CmdError refuseLinks(const ProjectPlace& place) {
  return forEachLevel(place, [](const fs::path& level) -> CmdError {
    if (kindAt(level) == S_IFLNK) return linkError(level);
    return std::nullopt;
  });
}

std::string folderName(const std::string& folder) {
  // Any name that cleans to "." stands for the working directory. If that cannot be read, the
  // given name is kept.
  if (fs::path(folder).lexically_normal() != ".") return folder;
  std::error_code noCwd;
  fs::path cwd = fs::current_path(noCwd);
  return noCwd ? folder : cwd.string();
}

CmdError checkProjectWrite(const ProjectPlace& place) {
  if (CmdError linked = refuseLinks(place)) return linked;
  const fs::path path = joinPath(place.root, place.relative);
  std::optional<mode_t> kind = kindAt(path);
  if (kind && kind != S_IFREG) return "refusing to write " + path.string() + ": it is not a regular file";
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // The folder is followed through links, since its root part may be one.
  std::optional<mode_t> folderKind = kindAt(folder, true);
  if (folderKind && folderKind != S_IFDIR) return "open " + path.string() + ": " + std::strerror(ENOTDIR);
  // A folder still to be made is checked by making it.
  if (folderKind && ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return "cannot write " + path.string() + " in the folder " + folderName(folder.string()) + ": " +
           std::strerror(errno);
  }
  // AT_EACCESS checks with the effective user and group IDs. A file that is not there yet needs
  // only its folder.
  if (!kind || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return std::nullopt;
  return "open " + path.string() + ": " + std::strerror(errno);
}

CmdError writeProjectFile(const ProjectPlace& place, std::string_view text) {
  if (CmdError linked = refuseLinks(place)) return linked;
  return replaceFile(joinPath(place.root, place.relative), text);
}

CmdError writeProjectFile(const ProjectPlace& place, std::string_view text, mode_t keptMode) {
  if (CmdError linked = refuseLinks(place)) return linked;
  return replaceFile(joinPath(place.root, place.relative), text, keptMode);
}

// Returns a view into text, so the caller's string must outlive it. Example: "  3  " gives first 2
// and last 2, so "3"; empty or all-space text gives an empty view.
std::string_view trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}
