// Macro packages: the registry of two library texts and the commands on it.
#include "packages.h"

#include <fmt/format.h>

#include <filesystem>

#include "ansi.h"
#include "cli_print.h"
#include "lower_case.h"
#include "manifest.h"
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
  std::optional<manifest> m = projectManifest();
  if (!m) return kNotAProject;
  for (const std::string& name : args) {
    std::string_view file = packageFile(name);
    if (file.empty()) return "unknown package " + quotedText(name) + " (try 'kesh-cli list-pkgs')";
    if (CmdError error = makeProjectFolders({".", kPackageFolder})) return error;
    std::string recorded = baseName(file);
    std::string path = joinPath(kPackageFolder, recorded);
    if (CmdError error = writeProjectFile({".", path}, trimmed(packageContent(name)))) return error;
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
    if (CmdError error = writeProjectFile({".", path}, trimmed(content))) return error;
    printOut(painted(kGreen, "  + Installed " + name + " -> " + path + "\n"));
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
