// Macro packages: the registry of two library texts and the commands on it.
#include "packages.h"

#include <fmt/format.h>

#include <filesystem>

#include "ansi.h"
#include "cli_print.h"
#include "lower_case.h"
#include "file_read.h"
#include "manifest.h"
#include "manifest_lock.h"
#include "project_files.h"
#include "quoted.h"
#include "template_texts.h"

namespace {

constexpr const char* kPackageFolder = "lib";
constexpr int kPackageNameWidth = 12;

/// One package of the registry.
struct Package {
  std::string_view name;
  std::string_view file;
  const std::string_view* content;
  std::string_view description;
};

const Package kPackages[] = {
    {"cyber", "lib/cyber.kesh", &kCyberLibraryText, "cyber.kesh - alarms, PID arming, common helpers"},
    {"pid", "lib/pid.kesh", &kPidLibraryText, "pid.kesh - PID tuning macros"},
};

constexpr const char* kNotAProject = "not inside a KESH project (no kesh.json here)";
constexpr const char* kKeptChangedFile =
    "  ~ Kept {}: it differs from the text of package {} (remove it to get the package's text)";

const Package* findPackage(std::string_view name) {
  std::string lower = lowerCased(std::string(name));
  for (const Package& p : kPackages) {
    if (p.name == lower) return &p;
  }
  return nullptr;
}

// A recorded file name must stay inside "lib": one plain name, no folder parts.
bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos;
}

std::string baseName(std::string_view path) { return std::filesystem::path(path).filename().string(); }

/// What stands at a package's place in lib, against the package's text.
enum class LibraryFile { Writable, KeptChanged };

/// Nothing at path, or the package's very text, may be written; a file that
/// differs is the user's and stays. A link on the way is refused as any write
/// into the project is; a file that cannot be read to compare is an error.
CmdError compareLibraryFile(const std::string& path, std::string_view text, LibraryFile* verdict) {
  *verdict = LibraryFile::Writable;
  if (!pathExists(path)) return std::nullopt;
  if (CmdError linked = refuseLinks({".", path})) return linked;
  FileReadFailure failure;
  // One byte beyond the text is enough to know a larger file differs.
  std::optional<std::string> existing = readWholeFile(path, &failure, text.size() + 1);
  if (!existing && failure.fault == FileReadFault::CannotRead) return failure.message;
  if (!existing || *existing != text) *verdict = LibraryFile::KeptChanged;
  return std::nullopt;
}

/// Writes a package's text to path unless the user's own version stands
/// there, which a yellow line then names; *written says which it was.
CmdError writeLibraryFile(const std::string& path, std::string_view packageName, std::string_view text,
                          bool* written) {
  LibraryFile verdict;
  if (CmdError error = compareLibraryFile(path, text, &verdict)) return error;
  *written = verdict == LibraryFile::Writable;
  if (!*written) {
    printOut(painted(kYellow, fmt::format(kKeptChangedFile, path, packageName)) + "\n");
    return std::nullopt;
  }
  return writeProjectFile({".", path}, text);
}

}  // namespace

std::string_view packageFile(std::string_view name) {
  const Package* p = findPackage(name);
  return p ? p->file : std::string_view();
}

std::string_view packageContent(std::string_view name) {
  const Package* p = findPackage(name);
  return p ? *p->content : std::string_view();
}

CmdError cmdAdd(const CmdArgs& args) {
  if (args.empty()) return "usage: kesh-cli add <package>  (try 'kesh-cli list-pkgs')";
  // Held until the command ends, so another add cannot rewrite the manifest
  // between this one's read and its write.
  std::string lockError;
  std::optional<ManifestLock> lock = ManifestLock::acquire(kManifestFile, &lockError);
  std::optional<manifest> m = projectManifest();
  if (!m) return kNotAProject;
  if (!lock) return lockError;
  for (const std::string& name : args) {
    std::string_view file = packageFile(name);
    if (file.empty()) return "unknown package " + quotedText(name) + " (try 'kesh-cli list-pkgs')";
    if (CmdError error = makeProjectFolders({".", kPackageFolder})) return error;
    std::string recorded = baseName(file);
    std::string path = joinPath(kPackageFolder, recorded);
    bool written;  // a changed file stays, and the package is recorded all the same
    if (CmdError error = writeLibraryFile(path, name, trimmed(packageContent(name)), &written)) return error;
    if (!m->Dependencies) m->Dependencies.emplace();
    (*m->Dependencies)[name] = recorded;
    if (CmdError error = writeManifest(*m)) return error;
    printOut(painted(kGreen, "  + Added package " + name + " -> " + path + "\n"));
  }
  return std::nullopt;
}

CmdError cmdInstall(const CmdArgs&) {
  std::optional<manifest> m = projectManifest();
  if (!m) return kNotAProject;
  if (!m->Dependencies || m->Dependencies->empty()) {
    printOut(painted(kYellow, "kesh.json has no dependencies. Add one with 'kesh-cli add <package>'.") + "\n");
    return std::nullopt;
  }
  for (const auto& [name, file] : *m->Dependencies) {
    std::string_view content = packageContent(name);
    if (content.empty()) return "unknown package " + quotedText(name) + " declared in kesh.json";
    if (!isPlainFileName(file)) {
      return "package " + quotedText(name) + " in kesh.json names the file " + quotedText(file) +
             ", which is not a plain file name inside lib";
    }
    std::string path = joinPath(kPackageFolder, file);
    bool written;
    if (CmdError error = writeLibraryFile(path, name, trimmed(content), &written)) return error;
    if (written) printOut(painted(kGreen, "  + Installed " + name + " -> " + path + "\n"));
  }
  return std::nullopt;
}

void cmdListPkgs() {
  std::string text = colour(kMagenta) + kBold + "\nKESH-OS macro packages:" + kReset + "\n";
  for (const Package& p : kPackages) {
    text += "  " + colour(kGreen) + fmt::format("{:<{}}", p.name, kPackageNameWidth) + kReset +
            std::string(p.description) + "\n";
  }
  printOut(text);
}
