// Tests of the editor-extension installer with stand-in npm, vsce and code.
#include "install_vscode.h"

#include <gtest/gtest.h>

#include "testing/cli_sandbox.h"
#include "copy_dir.h"

using sandbox::errorLine;
using sandbox::Sandbox;
namespace fs = std::filesystem;

namespace {

// The message expected when the sandbox's PATH has no "code" launcher: three lines, the second and
// third indented by two spaces.
const std::string kNoCode =
    "VS Code 'code' CLI not found\n  Install VS Code and ensure 'code' is on PATH\n"
    "  Or launch VS Code and run: Shell Command: Install 'code' command in PATH";
// One message covers both a missing firmware.go and a kesh-vscode folder without package.json, as
// the rows of the check-order test show.
const std::string kNoExtension = "kesh-vscode directory not found (looked relative to firmware.go)";

// Builds one progress line the way the command prints it: colour 51, the "[VSCODE] " tag, the
// text, a reset and a newline. Expected outputs are assembled from these lines, so a change of
// colour or tag shows up in every test at once.
std::string step(const std::string& text) { return colour(51) + "[VSCODE] " + text + kReset + "\n"; }

/// A repository with an extension folder and working stand-ins for npm, vsce and code.
/// npm's install puts vsce into the build folder; vsce packages only a full copy.
struct ExtensionSandbox : Sandbox {
  // The three statuses are those of npm's install, vsce and code. vsceBody is the shell that vsce
  // runs once its check passes; the default creates one empty package named kesh-lisp-1.0.0.vsix
  // in vsce's working folder.
  explicit ExtensionSandbox(int npmInstallStatus = 0, int vsceStatus = 0, int codeStatus = 0,
                            const std::string& vsceBody = ": > kesh-lisp-1.0.0.vsix") {
    write("repo/firmware.go");
    write("repo/kesh-vscode/package.json", "{\"name\": \"kesh-lisp\"}");
    write("repo/kesh-vscode/syntaxes/kesh.json", "{}");
    tool("code", codeStatus);
    // vsce exits 9 unless package.json and syntaxes/kesh.json are both in its working folder. A
    // build folder that lacks the nested file therefore fails packaging, which is how these tests
    // show that the whole tree was copied.
    tool("vsce", vsceStatus, "[ -f package.json ] && [ -f syntaxes/kesh.json ] || exit 9\n" + vsceBody);
    tool("npm", 0,
         "[ \"$1\" = init ] && { echo noise; echo noise >&2; exit 7; }\n"
         "/bin/mkdir -p node_modules/.bin && /bin/cp '" + (bin() / "vsce").string() + "' node_modules/.bin/vsce\n"
         "exit " + std::to_string(npmInstallStatus));
  }
  fs::path repo() const { return root() / "repo"; }
  fs::path extension() const { return repo() / "kesh-vscode"; }
};

// Lists every entry below dir as a relative path, sorted, so two listings compare equal whatever
// order the directory walk produced. The std::filesystem iterator throws if dir does not exist.
std::vector<std::string> treeOf(const fs::path& dir) {
  std::vector<std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(dir)) entries.push_back(e.path().lexically_relative(dir));
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace

TEST(InstallVSCode, PackagesACopyAndInstallsTheFirstPackage) {
  // vsce creates b.vsix before a.vsix, and the install call below must still name a.vsix, the one
  // that comes first by name.
  ExtensionSandbox box(0, 0, 0, ": > b.vsix; : > a.vsix");
  auto before = treeOf(box.extension());
  // The extra "ignored" argument is accepted and has no effect on the calls.
  auto outcome = box.run({"install-vscode", "ignored"}, box.repo());
  ASSERT_EQ(outcome.status, 0) << outcome.out;
  EXPECT_EQ(outcome.out, step("Packaging KESH LISP extension...") + step("Installing packaging tools...") +
                             step("Building .vsix package...") + step("Installing extension in VS Code...") + "\n" +
                             colour(46) + "[OK]" + kReset + " KESH LISP extension installed!\n\nFeatures:\n" +
                             "  - Syntax highlighting for .kesh / .lisp files\n" +
                             "  - 20+ code snippets (blink, servo, ultrasonic, LCD, I2C, PID...)\n" +
                             "  - Right-click menu: Run / Simulate / Transpile to CRUMB\n" +
                             "  - Foldable S-expressions\n")
      << "npm init's output is discarded";

  auto calls = box.calls();
  ASSERT_EQ(calls.size(), 4u);
  // The first call's working folder is the build folder. The next two lines require it to be a new
  // folder directly in the sandbox's temp folder, whose name starts with "kesh-vscode-build-".
  const std::string build = calls[0].cwd;
  EXPECT_EQ(fs::path(build).parent_path(), box.tmp());
  EXPECT_EQ(fs::path(build).filename().string().rfind("kesh-vscode-build-", 0), 0u) << build;
  // npm and vsce run in the build folder. code runs from the folder the command was started in and
  // gets the package's path inside the build folder.
  std::vector<std::vector<std::string>> expected{{"npm", build, "init", "-y"},
                                                 {"npm", build, "install", "@vscode/vsce", "--save-dev"},
                                                 {"vsce", build, "package"},
                                                 {"code", box.repo().string(), "--install-extension", build + "/a.vsix"}};
  for (size_t i = 0; i < calls.size(); ++i) {
    std::vector<std::string> got{calls[i].tool, calls[i].cwd};
    got.insert(got.end(), calls[i].args.begin(), calls[i].args.end());
    EXPECT_EQ(got, expected[i]);
  }
  // The tree is listed before and after the run and must be unchanged, so packaging works only on
  // the copy.
  EXPECT_EQ(treeOf(box.extension()), before) << "the extension folder is never written to";
  // An empty temp folder means the build folder was removed even after success.
  EXPECT_TRUE(box.tmpEntries().empty());
}

TEST(InstallVSCode, ChecksCodeThenExtensionThenNpmBeforeAnyBuild) {
  struct Row {
    const char* why;
    std::vector<std::string> removeTools;
    std::string removeFile;  // under the sandbox
    std::string error;
    bool packagingStarted;
  };
  // Rows are in checking order. A missing code launcher is reported even when firmware.go is gone
  // too. Only the npm check comes after the "Packaging" step line. In every row no tool is called
  // and no temp entry is left, so the copy made before the npm check is removed as well.
  for (const Row& r : std::vector<Row>{
           {"no code: fails before looking for the extension", {"code"}, "repo/firmware.go", kNoCode, false},
           {"no repository root", {}, "repo/firmware.go", kNoExtension, false},
           {"extension folder without package.json", {}, "repo/kesh-vscode/package.json", kNoExtension, false},
           {"no npm, found after the copy", {"npm"}, "", "npm not found \u2014 required to package VS Code extension",
            true},
       }) {
    ExtensionSandbox box;
    for (const auto& t : r.removeTools) fs::remove(box.bin() / t);
    if (!r.removeFile.empty()) fs::remove(box.root() / r.removeFile);
    auto outcome = box.run({"install-vscode"}, box.repo());
    EXPECT_EQ(outcome.out, (r.packagingStarted ? step("Packaging KESH LISP extension...") : "") + errorLine(r.error))
        << r.why;
    EXPECT_TRUE(box.calls().empty()) << r.why;
    EXPECT_TRUE(box.tmpEntries().empty()) << r.why;
  }
}

TEST(InstallVSCode, EveryLaterFailureRemovesTheBuildFolder) {
  struct Row {
    const char* why;
    ExtensionSandbox box;
    std::string error;
  };
  // Every failure here comes after the copy. Each row must exit with status 1, print its error
  // line and leave the temp folder empty. The third row's vsce exits 0 but writes only readme.txt.
  Row rows[] = {
      {"npm install fails", ExtensionSandbox(1), "failed to install vsce: exit status 1"},
      {"vsce fails", ExtensionSandbox(0, 2), "failed to package extension: exit status 2"},
      {"vsce makes no package", ExtensionSandbox(0, 0, 0, ": > readme.txt"), "no .vsix file found after packaging"},
      {"code refuses the package", ExtensionSandbox(0, 0, 4), "failed to install extension: exit status 4"},
  };
  for (auto& r : rows) {
    auto outcome = r.box.run({"install-vscode"}, r.box.repo());
    EXPECT_EQ(outcome.status, 1) << r.why;
    EXPECT_NE(outcome.out.find(errorLine(r.error)), std::string::npos) << r.why << "\n" << outcome.out;
    EXPECT_TRUE(r.box.tmpEntries().empty()) << r.why;
  }

  ExtensionSandbox dangling;
  // A link in the extension folder that points at nothing makes the copy fail, because file links
  // are followed. The error names the link with the open failure's text, and no tool runs.
  fs::create_symlink(dangling.root() / "nowhere", dangling.extension() / "broken.js");
  auto outcome = dangling.run({"install-vscode"}, dangling.repo());
  EXPECT_NE(outcome.out.find(errorLine("failed to copy extension: open " + (dangling.extension() / "broken.js").string() +
                                       ": No such file or directory")),
            std::string::npos)
      << outcome.out;
  EXPECT_TRUE(dangling.calls().empty());
  EXPECT_TRUE(dangling.tmpEntries().empty());

  ExtensionSandbox noTmp;
  // With the temp folder gone, the build folder cannot be created. Only the prefix of the red
  // error line is checked, since the rest is the system's message.
  fs::remove(noTmp.tmp());
  auto noTmpOutcome = noTmp.run({"install-vscode"}, noTmp.repo());
  EXPECT_NE(noTmpOutcome.out.find(colour(196) + "[!] failed to create temp dir: "), std::string::npos)
      << noTmpOutcome.out;
}

// The source holds a three-level folder chain, a script with mode 0750, a folder with mode 0711
// and a link to the script.
TEST(CopyDir, CopiesTheTreeWithModesAndFollowsFileLinks) {
  Sandbox box;
  box.write("src/a/b/c/deep.txt", "deep");
  fs::path script = box.write("src/run.sh", "#!/bin/sh\n");
  fs::permissions(script, fs::perms(0750));
  fs::permissions(box.root() / "src/a", fs::perms(0711));
  fs::create_symlink(script, box.root() / "src/link.sh");
  fs::create_directories(box.root() / "copy");

  ASSERT_EQ(copyDir((box.root() / "src").string(), (box.root() / "copy").string()), std::nullopt);
  EXPECT_EQ(treeOf(box.root() / "copy"),
            (std::vector<std::string>{"a", "a/b", "a/b/c", "a/b/c/deep.txt", "link.sh", "run.sh"}));
  std::ifstream deep(box.root() / "copy/a/b/c/deep.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(deep), {}), "deep");
  EXPECT_FALSE(fs::is_symlink(box.root() / "copy/link.sh"));
  EXPECT_EQ(fs::status(box.root() / "copy/run.sh").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  // The folder's mode must come out exactly as 0711, not merely keep an execute bit.
  EXPECT_EQ(fs::status(box.root() / "copy/a").permissions(), fs::perms(0711));

  // The walk's error for an entry is handed to copyDirEntry, and that same error must come back
  // unchanged.
  CmdError walkError = "lstat x: gone";
  EXPECT_EQ(copyDirEntry("/src", "/dst", "/src/x", {"x", 0644, false}, walkError), walkError)
      << "the walk's error for an entry stops the copy";
}
