// Whole-file replacement through a temporary file and a rename.
#include "replace_file.h"

#include "file_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

constexpr mode_t kFileMode = 0644;
constexpr std::string_view kTempSuffix = ".XXXXXX";

}  // namespace

CmdError replaceFile(const std::string& path, std::string_view bytes) {
  std::filesystem::path target(path);
  // Hidden beside the target, so the rename stays within one file system.
  std::string temp = (target.parent_path() / ("." + target.filename().string())).string();
  temp += kTempSuffix;
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return "open " + path + ": " + std::strerror(errno);
  bool written = writeAll(fd, bytes) && ::fchmod(fd, kFileMode) == 0;
  int err = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    err = errno;
  }
  if (written && ::rename(temp.c_str(), path.c_str()) == 0) return std::nullopt;
  if (written) err = errno;
  ::unlink(temp.c_str());
  return "write " + path + ": " + std::strerror(err);
}
