// The crumb-open command and the open step that crumb --open shares with it.
#include "crumb_open.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "child_process.h"
#include "cli_print.h"
#include "commands.h"
#include "crumb_dir.h"
#include "crumb_texts.h"
#include "file_read.h"
#include "project_files.h"
#include "recent_files.h"
#include "replace_file.h"

namespace fs = std::filesystem;
using namespace crumb_texts;

namespace {

constexpr const char* kExecutable = "CRUMBWPF.exe";
constexpr const char* kDocumentsFolder = "Documents";
constexpr const char* kSimulationFolder = "simulation";
constexpr std::string_view kCircuitExtension = ".cru";

// The simulator's recent list holds full paths, so the copy's path is made
// absolute even when USERPROFILE is unset or relative.
std::string documentsFolder() {
  const char* profile = std::getenv("USERPROFILE");
  std::string folder = profile && *profile ? joinPath(profile, kDocumentsFolder) : kDocumentsFolder;
  std::error_code ec;
  fs::path absolute = fs::absolute(folder, ec);
  return ec ? folder : joinPath("", absolute.string());
}

CmdError copyToDocuments(const std::string& circuitPath, std::string* copyPath) {
  std::string folder = documentsFolder();
  *copyPath = joinPath(folder, fs::path(circuitPath).filename().string());
  // Without USERPROFILE the folder lies in the working directory, a project
  // that may carry links: there none is followed. In the user's own Documents a
  // link at the copy's name is replaced, never written through.
  ProjectPlace place = projectPlace(*copyPath);
  bool inProject = place.root == ".";
  if (inProject) {
    (void)makeProjectFolders({".", fs::path(place.relative).parent_path().string()});
  } else {
    (void)makeFolders(folder);  // a failure here shows when the copy is written
  }
  std::string readError;
  std::optional<std::string> bytes = readWholeFile(circuitPath, &readError, kMaxCopiedFileBytes);
  if (!bytes) return fmt::format(kReadFailed, readError);
  CmdError failed = inProject ? writeProjectFile(place, *bytes) : replaceFile(*copyPath, *bytes);
  if (failed) return fmt::format(kCopyFailed, *failed);
  return std::nullopt;
}

// Starts the simulator without waiting for it; a detached task reaps it should
// kesh-cli still be running when it ends.
CmdError startSimulator(const std::string& executable, const std::string& folder) {
  std::error_code ec;
  // Absolute, so the change into the simulator's folder cannot change which file runs.
  fs::path program = fs::absolute(executable, ec);
  if (ec) return ec.message();
  ChildOptions options;
  options.cwd = folder;
  std::string error;
  std::optional<ChildProcess> child = ChildProcess::start({program.string()}, options, &error);
  if (!child) return error;
  std::thread([simulator = std::move(*child)]() mutable { (void)simulator.wait(); }).detach();
  return std::nullopt;
}

// The last "*.cru" in ./simulation in byte order; empty when there is none.
std::string lastCircuitFile() {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(kSimulationFolder, ec), end; !ec && it != end; it.increment(ec)) {
    // A name match only, as a shell pattern would: a folder named so is caught later.
    if (it->path().filename().string().ends_with(kCircuitExtension)) found.push_back(it->path().string());
  }
  if (found.empty()) return {};
  return *std::max_element(found.begin(), found.end());
}

}  // namespace

CmdError crumbOpen(const std::string& circuitPath, const std::string& crumbDir) {
  std::string folder = findCRUMBDir(crumbDir);
  if (folder.empty()) return std::string(kNoInstallation);
  std::string executable = joinPath(folder, kExecutable);
  if (!fileExists(executable)) return fmt::format(kNoExecutable, folder);

  std::string copyPath;
  if (CmdError error = copyToDocuments(circuitPath, &copyPath)) return error;
  putRecentFirst(recentFilesPath(), copyPath);

  printOut(painted(kCyan, fmt::format(kLaunching, fs::path(circuitPath).filename().string())));
  return startSimulator(executable, folder);
}

CmdError cmdCrumbOpen(const CmdArgs& args) {
  std::string file, crumbDir;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--crumb-dir") {
      file = args[i];
    } else if (++i < args.size()) {
      crumbDir = args[i];
    } else {
      return std::string(kCrumbDirMissing);
    }
  }
  if (file.empty()) {
    file = lastCircuitFile();
    if (file.empty()) return std::string(kNoCircuitFiles);
  }
  if (!fileExists(file)) return fmt::format(kCircuitNotFound, file);
  std::error_code ec;
  fs::path absolute = fs::absolute(file, ec);
  if (ec) return ec.message();
  return crumbOpen(joinPath("", absolute.string()), crumbDir);
}
