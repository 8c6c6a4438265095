// CRUMB's recent-files list.
#include "recent_files.h"

#include <cstdlib>

#include "file_read.h"
#include "project_files.h"

namespace {

constexpr const char* kListFile = "recent.log";

}  // namespace

std::string recentFilesPath() {
  const char* appData = std::getenv("APPDATA");
  return appData && *appData ? joinPath(appData, kListFile) : std::string(kListFile);
}

std::string withRecentFirst(std::optional<std::string_view> oldText, const std::string& newPath) {
  std::string out = newPath;
  size_t entries = 1;
  // Lines are compared as they stand: one that ends in a carriage return keeps it.
  std::string_view rest = oldText ? trimmed(*oldText) : std::string_view();
  while (!rest.empty() && entries < kRecentFilesLimit) {
    size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    if (line.empty() || line == newPath) continue;
    out.append("\n").append(line);
    ++entries;
  }
  return out;
}

void putRecentFirst(const std::string& listPath, const std::string& newPath) {
  std::optional<std::string> old = readWholeFile(listPath);
  // Inside the working directory when APPDATA is unset, so a project's link cannot
  // redirect it; a refused write is ignored like any other failure here.
  (void)writeProjectFile(projectPlace(listPath), withRecentFirst(old, newPath));
}
