// Macro packages: the registry of two library texts and the commands on it.
#include "packages.h"

#include <fmt/format.h>

#include <filesystem>
#include <vector>

#include "ansi.h"
#include "cli_print.h"
#include "lower_case.h"
#include "file_read.h"
#include "manifest.h"
#include "manifest_lock.h"
#include "package_texts.h"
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

using namespace package_texts;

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

/// Looks at a package's place in lib before anything is written. A file that
/// differs from the text is the user's and stays; nothing there, or the
/// package's very text, is written. A link on the way, something other than
/// a regular file, a file that cannot be read to compare and one the user may
/// not write are errors.
CmdError checkLibraryFile(const std::string& path, std::string_view text, LibraryFile* verdict) {
  *verdict = LibraryFile::Writable;
  if (CmdError linked = refuseLinks({".", path})) return linked;
  if (pathExists(path)) {
    FileReadFailure failure;
    // One byte beyond the text is enough to know a larger file differs.
    std::optional<std::string> existing = readWholeFile(path, &failure, text.size() + 1);
    if (!existing && failure.fault == FileReadFault::CannotRead) return failure.message;
    bool differs = existing ? *existing != text : failure.fault == FileReadFault::TooLarge;
    if (differs) {
      *verdict = LibraryFile::KeptChanged;
      return std::nullopt;
    }
  }
  return checkProjectWrite({".", path});
}

/// Writes a package's text to path as checkLibraryFile found it may, or names
/// the user's own version kept there in a yellow line.
CmdError writeLibraryFile(const std::string& path, std::string_view packageName, std::string_view text,
                          LibraryFile verdict) {
  if (verdict == LibraryFile::KeptChanged) {
    printOut(painted(kYellow, fmt::format(kKeptChangedFile, path, packageName)) + "\n");
    return std::nullopt;
  }
  return writeProjectFile({".", path}, text);
}

void sayWaitingForTheManifest() {
  printOut(painted(kYellow, fmt::format(kWaitingForLock, kManifestLockWaitLimit.count())) + "\n");
}

/// Reads the working directory's manifest into *m, or says why there is none
/// to use: a folder without kesh.json is no project, and a kesh.json that
/// cannot be used is named with what is wrong with it.
CmdError readProjectManifest(std::optional<manifest>* m) {
  ManifestProblem problem;
  *m = projectManifest(&problem);
  if (*m) return std::nullopt;
  return problem.missing ? std::string(kNotAProject) : problem.message;
}

/// One named package as add writes and records it.
struct PlannedAdd {
  std::string name;  // as typed: the key it is recorded under
  std::string recorded;
  std::string path;
  std::string_view text;
  LibraryFile verdict;
  std::string manifestAfter;  // kesh.json's text once this package is recorded
};

/// The packages add writes, and the unknown name it stops at, if any.
struct PlannedAdds {
  std::vector<PlannedAdd> steps;
  std::optional<std::string> unknownName;
};

/// Plans add's packages in the order named, up to the first unknown name, and
/// finds whatever would refuse any of their writes before the first of them:
/// a package file, lib, or a manifest after some package that kesh-cli could
/// not read back. The packages before an unknown name are still added. m, the
/// project's manifest, records each package in turn.
CmdError planAdds(const CmdArgs& names, manifest m, PlannedAdds* plan) {
  for (const std::string& name : names) {
    std::string_view file = packageFile(name);
    if (file.empty()) {
      plan->unknownName = name;
      break;
    }
    PlannedAdd step{name, baseName(file), "", trimmed(packageContent(name)), LibraryFile::Writable, ""};
    step.path = joinPath(kPackageFolder, step.recorded);
    // A changed file stays, and the package is recorded all the same.
    if (CmdError error = checkLibraryFile(step.path, step.text, &step.verdict)) return error;
    if (!m.Dependencies) m.Dependencies.emplace();
    (*m.Dependencies)[step.name] = step.recorded;
    step.manifestAfter = manifestText(m);
    if (CmdError tooLarge = checkManifestSize(step.manifestAfter)) return tooLarge;
    plan->steps.push_back(std::move(step));
  }
  return std::nullopt;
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
  if (args.empty()) return std::string(kAddUsage);
  // Refused before anything is read through the link.
  if (CmdError linked = refuseLinks({".", kManifestFile})) return linked;
  // Held until the command ends, so another add cannot rewrite the manifest
  // between this one's read and any of its writes.
  ManifestLockFailure lockFailure;
  std::optional<ManifestLock> lock = ManifestLock::acquire(".", sayWaitingForTheManifest, &lockFailure);
  std::optional<manifest> m;
  if (CmdError missing = readProjectManifest(&m)) return missing;
  if (!lock) {
    return lockFailure.timedOut ? fmt::format(kLockWaitGaveUp, kManifestLockWaitLimit.count()) : lockFailure.reason;
  }
  if (CmdError refused = checkManifestWrite()) return refused;
  PlannedAdds plan;
  if (CmdError refused = planAdds(args, std::move(*m), &plan)) return refused;
  if (!plan.steps.empty()) {
    if (CmdError error = makeProjectFolders({".", kPackageFolder})) return error;
  }
  for (const PlannedAdd& step : plan.steps) {
    if (CmdError error = writeLibraryFile(step.path, step.name, step.text, step.verdict)) return error;
    if (CmdError error = writeManifestText(step.manifestAfter)) return error;
    printOut(painted(kGreen, fmt::format(kAdded, step.name, step.path)));
  }
  if (plan.unknownName) return fmt::format(kUnknownPackage, quotedText(*plan.unknownName));
  return std::nullopt;
}

CmdError cmdInstall(const CmdArgs&) {
  std::optional<manifest> m;
  if (CmdError missing = readProjectManifest(&m)) return missing;
  if (!m->Dependencies || m->Dependencies->empty()) {
    printOut(painted(kYellow, kNoDependencies) + "\n");
    return std::nullopt;
  }
  for (const auto& [name, file] : *m->Dependencies) {
    std::string_view content = packageContent(name);
    if (content.empty()) return fmt::format(kUnknownRecordedPackage, quotedText(name));
    if (!isPlainFileName(file)) return fmt::format(kNotPlainFileName, quotedText(name), quotedText(file));
    std::string path = joinPath(kPackageFolder, file);
    std::string_view text = trimmed(content);
    LibraryFile verdict;
    if (CmdError error = checkLibraryFile(path, text, &verdict)) return error;
    if (CmdError error = writeLibraryFile(path, name, text, verdict)) return error;
    if (verdict == LibraryFile::Writable) printOut(painted(kGreen, fmt::format(kInstalled, name, path)));
  }
  return std::nullopt;
}

void cmdListPkgs() {
  std::string text = colour(kMagenta) + kBold + std::string(kPackagesHeading) + kReset + "\n";
  for (const Package& p : kPackages) {
    text += "  " + colour(kGreen) + fmt::format("{:<{}}", p.name, kPackageNameWidth) + kReset +
            std::string(p.description) + "\n";
  }
  printOut(text);
}
