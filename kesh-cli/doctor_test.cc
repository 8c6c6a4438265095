// Black-box tests of the doctor command: every check line and summary with the
// tools present and absent, the wrapper lookup, and the self-test script.
#include <gtest/gtest.h>

#include "ansi.h"
#include "cli_print.h"
#include "testing/run_cli.h"
#include "transpile.h"

namespace {

using namespace clitest;

// The seven check labels in the order the doctor prints them; indexes 5 and 6 are the two
// self-test checks, which need no outside tools.
const char* const kLabels[] = {"Go toolchain",    "Node.js",           "kesh-orchestrator",    "kesh-node wrapper",
                               "CRUMB simulator", "LISP -> C transpiler", "CRUMB .cru generator"};

// Builds one expected check line: two spaces, a green [OK] or red [!!] tag, the label padded with
// spaces to 28 characters, a space, then the detail.
std::string checkLine(bool pass, const std::string& label, const std::string& detail) {
  std::string padded = label + std::string(28 - label.size(), ' ');
  return "  " + colour(pass ? kGreen : kRed) + (pass ? "[OK]" : "[!!]") + kReset + " " + padded + " " + detail + "\n";
}

const std::string kHeader = colour(kMagenta) + kBold + "\nKESH-OS System Doctor" + kReset + "\n";
const std::string kNominal = colour(kMagenta) + kBold + "\n[SYS] All systems nominal." + kReset + "\n";
const std::string kIssues =
    colour(kRed) + kBold + "\n[SYS] Issues found \u2014 fix the flagged items above." + kReset + "\n";
// Both self-test lines as printed when they pass; every test here expects the template check to
// pass.
const std::string kSelfTestsPass = checkLine(true, kLabels[5], "self-test passed") +
                                   checkLine(true, kLabels[6], "base template injects cleanly");

/// A copy of kesh-cli at root/a/b/bin, far from the build tree's orchestrator,
/// with an empty working folder, an empty PATH folder and a temporary folder.
class DoctorSandbox {
 public:
  // The copied binary sits three folders below the root, so lookups one to three folders above its
  // own folder stay inside the sandbox.
  DoctorSandbox() {
    for (const char* folder : {"a/b/bin", "work", "path", "tmp"}) fs::create_directories(root_.path() / folder);
    fs::copy_file(KESH_CLI_PATH, cli());
  }
  fs::path root() const { return root_.path(); }
  fs::path cli() const { return root() / "a/b/bin/kesh-cli"; }
  fs::path work() const { return root() / "work"; }
  // PATH names only the sandbox's empty path folder and TMPDIR its tmp folder, so tool lookups and
  // temporary scripts stay in the sandbox.
  Env env() const { return {{"PATH", (root() / "path").string()}, {"TMPDIR", (root() / "tmp").string()}}; }
  RunResult run(const Env& env) const { return runProgram(cli().string(), {"doctor"}, work(), env); }

 private:
  TempDir root_;
};

TEST(Doctor, AllToolsPresent) {
  DoctorSandbox box;
  // Shell scripts with execute permission and no body are enough for go and node to be reported
  // installed.
  for (const char* tool : {"go", "node"}) writeFile(box.root() / "path" / tool, "#!/bin/sh\n", fs::perms(0755));
  writeFile(box.work() / "node_modules/kesh-node/kesh.js", "");
  Env env = box.env();
  env["KESH_ORCHESTRATOR"] = "/no/such/orchestrator";  // shown as it stands, unchecked
  // The CRUMB folder is reported by its set value, though no such folder exists.
  env["KESH_CRUMB_DIR"] = "/no/such/crumb";
  RunResult r = box.run(env);
  EXPECT_EQ(r.status, 0);
  // Every check passes, so the output ends with the nominal summary.
  EXPECT_EQ(r.out, kHeader + checkLine(true, kLabels[0], "installed") + checkLine(true, kLabels[1], "installed") +
                       checkLine(true, kLabels[2], "/no/such/orchestrator") +
                       checkLine(true, kLabels[3], "kesh.js present") +
                       checkLine(true, kLabels[4], "/no/such/crumb") + kSelfTestsPass + kNominal);

  EXPECT_TRUE(fs::is_empty(box.root() / "tmp")) << "the self-test's script is removed";
}

TEST(Doctor, NothingPresentStillEndsWithStatusZero) {
  DoctorSandbox box;
  writeFile(box.root() / "path/go", "not executable\n");  // a file on PATH that cannot run is no program
  RunResult r = box.run(box.env());
  EXPECT_EQ(r.status, 0);
  // Every tool check fails, yet both self-tests still pass and the summary switches to the issues
  // line.
  EXPECT_EQ(r.out, kHeader + checkLine(false, kLabels[0], "go not on PATH") +
                       checkLine(false, kLabels[1], "node not on PATH") +
                       checkLine(false, kLabels[2], "kesh-orchestrator.exe not found (build vesk-serial-monitor)") +
                       checkLine(false, kLabels[3], "kesh.js not found") +
                       checkLine(false, kLabels[4], "CRUMB not found (set KESH_CRUMB_DIR)") + kSelfTestsPass +
                       kIssues);
}

TEST(Doctor, WrapperFoundInProjectOrAboveTheExecutable) {
  struct Case {
    const char* why;
    const char* place;  // relative to the sandbox root; empty: nowhere
    bool found;
  };
  const Case cases[] = {
      {"project folder", "work/kesh-node/kesh.js", true},
      {"project's node modules", "work/node_modules/kesh-node/kesh.js", true},
      {"beside the executable's folder", "a/b/kesh-node/kesh.js", true},
      {"two folders up", "a/kesh-node/kesh.js", true},
      {"three folders up", "kesh-node/kesh.js", true},
      {"a folder named kesh.js is no wrapper", "work/kesh-node/kesh.js/", false},
      {"nowhere", "", false},
  };
  // Each case gets a fresh sandbox, so a wrapper placed by one case cannot satisfy the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DoctorSandbox box;
    std::string place = c.place;
    // A trailing slash makes a folder at that path instead of a file, which must not count as the
    // wrapper.
    if (place.ends_with("/")) fs::create_directories(box.root() / place);
    else if (!place.empty()) writeFile(box.root() / place, "");
    RunResult r = box.run(box.env());
    EXPECT_EQ(r.status, 0);
    std::string expected = c.found ? checkLine(true, kLabels[3], "kesh.js present")
                                   : checkLine(false, kLabels[3], "kesh.js not found");
    // Only the wrapper's line is checked, anywhere in the output.
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
  }
}

TEST(Doctor, NoTemporaryFolderFailsTheTranslationSelfTest) {
  DoctorSandbox box;
  Env env = box.env();
  // TMPDIR names a folder that does not exist, so no temporary script can be created for the
  // self-test.
  env["TMPDIR"] = (box.root() / "missing").string();
  // The expected detail is whatever error TranspileToC gives for an empty input; the assertion
  // stops the test if that call reports none.
  std::optional<std::string> loaderError = TranspileToC("", false).error;
  ASSERT_TRUE(loaderError);
  RunResult r = box.run(env);
  EXPECT_EQ(r.status, 0);
  // The failing translation line, the passing template line and the issues summary must appear one
  // after another.
  EXPECT_NE(r.out.find(checkLine(false, kLabels[5], "self-test error: " + *loaderError) +
                       checkLine(true, kLabels[6], "base template injects cleanly") + kIssues),
            std::string::npos)
      << r.out;
}

}  // namespace
