// Whole-file replacement for kesh-cli's writes, with its fixed file mode.
#include "replace_file.h"

#include "file_write.h"

namespace {

constexpr mode_t kFileMode = 0644;

}  // namespace

CmdError replaceFile(const std::string& path, std::string_view bytes) {
  return replaceWholeFile(path, bytes, kFileMode);
}

CmdError replaceFile(const std::string& path, std::string_view bytes, mode_t keptMode) {
  return replaceWholeFile(path, bytes, keptMode, true);
}
