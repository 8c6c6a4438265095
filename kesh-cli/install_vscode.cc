// The editor-extension installer. Texts the user sees are gathered at the top.
#include "install_vscode.h"

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

#include "ansi.h"
#include "copy_dir.h"
#include "crumb_dir.h"
#include "repo_root.h"
#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

// Colour numbers passed to colour for the step lines and the [OK] mark.
constexpr int kProgress = 51, kGood = 46;
constexpr const char* kExtensionFolder = "kesh-vscode";
// mkdtemp replaces the trailing XXXXXX, so each run gets a folder of its own.
constexpr const char* kBuildFolderPrefix = "kesh-vscode-build-";

constexpr const char* kNoCode =
    "VS Code 'code' CLI not found\n"
    "  Install VS Code and ensure 'code' is on PATH\n"
    "  Or launch VS Code and run: Shell Command: Install 'code' command in PATH";
constexpr const char* kNoExtension = "kesh-vscode directory not found (looked relative to firmware.go)";
constexpr const char* kNoNpm = "npm not found \u2014 required to package VS Code extension";
constexpr const char* kNoPackage = "no .vsix file found after packaging";

// The colour is reset before the newline, so the next line starts uncoloured.
void printStep(const char* text) { std::cout << colour(kProgress) << "[VSCODE] " << text << kReset << "\n"; }

void printInstalled() {
  std::cout << "\n" << colour(kGood) << "[OK]" << kReset << " KESH LISP extension installed!\n"
            << "\n"
            << "Features:\n"
            << "  - Syntax highlighting for .kesh / .lisp files\n"
            << "  - 20+ code snippets (blink, servo, ultrasonic, LCD, I2C, PID...)\n"
            << "  - Right-click menu: Run / Simulate / Transpile to CRUMB\n"
            << "  - Foldable S-expressions\n";
}

/// A fresh folder under the system's temporary folder, removed with everything in it on scope exit.
class BuildFolder {
 public:
  /// Creates the folder; on failure path() is empty and *error says why.
  explicit BuildFolder(std::string* error) {
    // If the temporary folder cannot be found or the new folder cannot be made, path_ stays empty;
    // this is what the caller checks.
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) {
      *error = ec.message();
      return;
    }
    std::string pattern = (base / (std::string(kBuildFolderPrefix) + "XXXXXX")).string();
    // mkdtemp needs a writable buffer ending in six X and replaces them in place, so pattern then
    // holds the created path.
    if (::mkdtemp(pattern.data()) == nullptr) {
      *error = "mkdir " + pattern + ": " + std::strerror(errno);
      return;
    }
    path_ = pattern;
  }
  BuildFolder(const BuildFolder&) = delete;
  BuildFolder& operator=(const BuildFolder&) = delete;
  // Removes the folder with everything in it, including npm's files and the package. Errors are
  // dropped, since a destructor has no way to report them.
  ~BuildFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The repository's extension folder, or empty when there is none with a package.json.
std::string extensionFolder() {
  // A missing repository root and a folder without package.json both give empty, which the caller
  // reports as kNoExtension.
  std::string root = findRepoRoot();
  if (root.empty()) return "";
  fs::path candidate = fs::path(root) / kExtensionFolder;
  return fileExists((candidate / "package.json").string()) ? candidate.string() : "";
}

// The first "*.vsix" in folder in byte order; empty when there is none.
std::string firstPackageIn(const std::string& folder) {
  std::vector<std::string> packages;
  std::error_code ec;
  // The error_code overloads end the loop on a read error instead of throwing, and the packages
  // found so far are kept.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".vsix") packages.push_back(it->path().string());
  }
  if (packages.empty()) return "";
  // With several packages, the smallest path by byte comparison wins, whatever order the listing
  // gave.
  return *std::min_element(packages.begin(), packages.end());
}

// Runs in order: find npm, install vsce into the build folder, package there, then install the
// found package with code. The first failure ends the run with its message.
CmdError packageAndInstall(const std::string& build, const std::string& code) {
  std::string npm = findTool("npm");
  if (npm.empty()) return kNoNpm;

  printStep("Installing packaging tools...");
  ChildOptions inBuild;
  inBuild.cwd = build;
  ChildOptions quietInBuild = inBuild;
  quietInBuild.out = quietInBuild.err = StreamMode::Null;
  // Its output is discarded.
  runTool({npm, "init", "-y"}, quietInBuild);  // a project file vsce can live in; its outcome does not matter
  if (auto failure = runTool({npm, "install", "@vscode/vsce", "--save-dev"}, inBuild)) {
    return "failed to install vsce: " + *failure;
  }

  printStep("Building .vsix package...");
  // vsce is run from the build folder's own node_modules rather than looked up on PATH.
  std::string vsce = (fs::path(build) / "node_modules" / ".bin" / "vsce").string();
  if (auto failure = runTool({vsce, "package"}, inBuild)) return "failed to package extension: " + *failure;

  std::string package = firstPackageIn(build);
  if (package.empty()) return kNoPackage;
  printStep("Installing extension in VS Code...");
  if (auto failure = runTool({code, "--install-extension", package})) return "failed to install extension: " + *failure;
  printInstalled();
  return std::nullopt;
}

}  // namespace

// The tools and the extension folder are checked before any temporary folder is made. The
// extension is copied into the build folder so npm works only there, and the folder is removed
// when this function returns, after packaging has finished.
CmdError cmdInstallVSCode(const CmdArgs&) {
  std::string code = findTool("code");
  if (code.empty()) return kNoCode;
  std::string extension = extensionFolder();
  if (extension.empty()) return kNoExtension;

  printStep("Packaging KESH LISP extension...");
  std::string error;
  BuildFolder build(&error);
  if (build.path().empty()) return "failed to create temp dir: " + error;
  if (auto failure = copyDir(extension, build.path())) return "failed to copy extension: " + *failure;
  return packageAndInstall(build.path(), code);
}
