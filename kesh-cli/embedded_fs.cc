// Read-only file trees compiled into kesh-cli.
#include "embedded_fs.h"

#include <cstddef>

extern const unsigned char kCruBaseHappyBirthday[];
extern const std::size_t kCruBaseHappyBirthday_size;

namespace {

// True when file lies inside folder: "crubase" matches "crubase/x.cru" but neither
// "crubase2/x.cru" nor "crubase" itself.
bool isFolderOf(std::string_view folder, std::string_view file) {
  return file.size() > folder.size() && file.starts_with(folder) && file[folder.size()] == '/';
}

}  // namespace

// An exact file match wins; otherwise a path that prefixes some file is a directory error, and
// anything else does not exist.
EmbeddedRead EmbeddedFS::readFile(std::string_view path) const {
  for (const EmbeddedFile& f : files_) {
    if (f.path == path) return {f.data, std::nullopt};
  }
  for (const EmbeddedFile& f : files_) {
    if (isFolderOf(path, f.path)) return {{}, "read " + std::string(path) + ": is a directory"};
  }
  return {{}, "open " + std::string(path) + ": file does not exist"};
}

const EmbeddedFS& cruBaseFS() {
  // Built once, on the first call, and shared by every later caller.
  static const EmbeddedFS fs{
      {"crubase/happy-birthday.cru",
       {reinterpret_cast<const char*>(kCruBaseHappyBirthday), kCruBaseHappyBirthday_size}},
  };
  return fs;
}
