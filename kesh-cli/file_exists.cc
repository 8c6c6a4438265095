// fileExists over stat(2), so a dangling link or an unreadable parent counts as absent.
#include "file_exists.h"

#include <sys/stat.h>

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}
