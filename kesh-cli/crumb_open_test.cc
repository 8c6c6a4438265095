// Black-box tests of opening circuit files in CRUMB: crumb-open's choice of
// file, the Documents copy, the recent-files list, the start of the simulator
// stand-in without waiting for it, and the error texts.
#include <gtest/gtest.h>
#include <signal.h>

#include "cli_print.h"
#include "testing/crumb_sandbox.h"

namespace {

using namespace clitest;

// The line printed just before the simulator starts; it shows only the circuit's base name.
std::string launching(const std::string& file) { return painted(kCyan, "[*] Launching CRUMB with " + file + "...\n"); }

TEST(CrumbOpen, OpensLastSortingCircuitThroughDocumentsAndRecentList) {
  CrumbSandbox box;
  // With no argument, the greatest .cru name in byte order is chosen: "B" sorts before lower-case
  // letters, so c.cru wins, and notes.txt is skipped by its extension.
  for (const char* name : {"B.cru", "c.cru", "a.cru", "b.cru", "notes.txt"}) {
    box.writeScript(std::string("simulation/") + name, std::string("<x>") + name + "</x>");
  }
  writeFile(box.app() / "recent.log", "/old/1.cru\n/old/2.cru\n");
  RunResult r = box.run({"crumb-open"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, launching("c.cru"));

  fs::path copy = box.documents() / "c.cru";
  EXPECT_EQ(readFile(copy), "<x>c.cru</x>");
  EXPECT_EQ(modeOf(copy), 0644u);
  EXPECT_EQ(modeOf(box.documents()), 0755u);
  // The copy's path goes on top, the old entries keep their order, and the file ends without a
  // newline.
  EXPECT_EQ(readFile(box.app() / "recent.log"), copy.string() + "\n/old/1.cru\n/old/2.cru");

  // The started program records its arguments and working folder: it must get no arguments and
  // must run in the sandbox's CRUMB folder.
  std::optional<StandInRecord> started = box.waitForStandIn();
  ASSERT_TRUE(started);
  EXPECT_TRUE(started->args.empty());
  // canonical resolves links in the temporary paths before the two folders are compared.
  EXPECT_EQ(fs::canonical(started->cwd), fs::canonical(box.crumb()));
}

TEST(CrumbOpen, RecentListKeepsFifteenWithTheCopyOnTopOnce) {
  CrumbSandbox box;
  box.writeScript("d.cru", "<d/>");
  std::string copy = (box.documents() / "d.cru").string();
  std::string old;
  // Sixteen old entries, with the copy's own path and a blank line after the third; the expected
  // result has the copy once on top and fourteen old entries, fifteen lines in all.
  for (int i = 1; i <= 16; ++i) old += "/old/" + std::to_string(i) + ".cru\n" + (i == 3 ? copy + "\n\n" : "");
  writeFile(box.app() / "recent.log", old);
  ASSERT_EQ(box.run({"crumb-open", "d.cru"}).status, 0);
  std::string expected = copy;
  for (int i = 1; i <= 14; ++i) expected += "\n/old/" + std::to_string(i) + ".cru";
  EXPECT_EQ(readFile(box.app() / "recent.log"), expected);
  EXPECT_TRUE(box.waitForStandIn());
}

TEST(CrumbOpen, CrumbDirFromCommandLineWinsAndMayBeRelative) {
  CrumbSandbox box;
  box.writeScript("tools/sim/.keep", "");
  box.installStandIn(box.work() / "tools/sim");
  box.writeScript("x.cru", "<x/>");
  Env env = box.env();
  // The environment names a folder with no executable, so success shows that the command-line
  // folder is used ahead of it.
  env["KESH_CRUMB_DIR"] = (box.home()).string();  // holds no simulator
  // "tools/sim" is relative to the folder the command runs in, which is the sandbox's working
  // folder.
  RunResult r = runCli({"crumb-open", "x.cru", "--crumb-dir", "tools/sim"}, box.work(), env);
  ASSERT_EQ(r.status, 0) << r.out;
  std::optional<StandInRecord> started = box.waitForStandIn();
  ASSERT_TRUE(started);
  EXPECT_EQ(fs::canonical(started->cwd), fs::canonical(box.work() / "tools/sim"));
}

TEST(CrumbOpen, Errors) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::string message;  // "{crumb}" stands for the sandbox's empty CRUMB folder
    bool cruFolder = false;  // simulation/z.cru is a folder
    bool crumbDirSet = true;
  };
  const Case cases[] = {
      {"nothing in simulation", {}, "no .cru found in ./simulation \u2014 run 'kesh-cli crumb' first"},
      {"a folder named like a circuit is found but refused", {}, "circuit file not found: simulation/z.cru", true},
      {"a folder given by name", {"simulation/z.cru"}, "circuit file not found: simulation/z.cru", true},
      {"a missing file", {"nope.cru"}, "circuit file not found: nope.cru"},
      {"--crumb-dir last", {"x.cru", "--crumb-dir"}, "--crumb-dir requires a path"},
      {"--crumb-dir without the simulator", {"x.cru", "--crumb-dir", "{crumb}"}, "CRUMBWPF.exe not found in {crumb}"},
      {"KESH_CRUMB_DIR without the simulator", {"x.cru"}, "CRUMBWPF.exe not found in {crumb}"},
      {"no CRUMB folder at all", {"x.cru"}, "CRUMB installation not found (set KESH_CRUMB_DIR)", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CrumbSandbox box;
    // A real folder without the executable, which KESH_CRUMB_DIR names unless crumbDirSet is
    // false.
    fs::path emptyCrumb = box.home() / "nosim";
    fs::create_directories(emptyCrumb);
    // A folder named z.cru passes the name match in ./simulation and is then refused by the file
    // test.
    if (c.cruFolder) fs::create_directories(box.work() / "simulation/z.cru");
    box.writeScript("x.cru", "<x/>");
    Env env = box.env();
    if (c.crumbDirSet) env["KESH_CRUMB_DIR"] = emptyCrumb.string();
    else env.erase("KESH_CRUMB_DIR");
    auto fill = [&](std::string text) {
      // Replaces the first "{crumb}", seven characters long, with the empty folder's path, both in
      // the arguments and in the expected message.
      if (size_t at = text.find("{crumb}"); at != std::string::npos) text.replace(at, 7, emptyCrumb.string());
      return text;
    };
    std::vector<std::string> args = {"crumb-open"};
    for (const std::string& a : c.args) args.push_back(fill(a));
    RunResult r = runCli(args, box.work(), env);
    EXPECT_EQ(r.status, 1);
    // The whole output is the error line, so each failure must come before the launching line is
    // printed.
    EXPECT_EQ(r.out, errorLine(fill(c.message)));
    EXPECT_FALSE(fs::exists(box.documents()));
    // No Documents copy and no record of a started program: each failure stops before copying and
    // before starting.
    EXPECT_FALSE(fs::exists(box.recordFile()));
  }
}

TEST(CrumbOpen, FailedDocumentsCopyIsTheError) {
  CrumbSandbox box;
  box.writeScript("x.cru", "<x/>");
  // A plain file where the Documents folder belongs makes folder creation fail; the error appears
  // only when the copy is written.
  writeFile(box.documents(), "a file where the folder belongs");
  RunResult r = box.run({"crumb-open", "x.cru"});
  EXPECT_EQ(r.status, 1);
  std::string prefix = errorLine("copying .cru to Documents: ");
  // Only the prefix up to ": " is checked, because the system's reason after it varies; the recent
  // list must also stay unwritten.
  EXPECT_EQ(r.out.rfind(prefix.substr(0, prefix.find(": ") + 2), 0), 0u) << r.out;
  EXPECT_FALSE(fs::exists(box.app() / "recent.log"));
}

TEST(CrumbOpen, DocumentsCopyReplacesALinkInsteadOfWritingThroughIt) {
  CrumbSandbox box;
  box.writeScript("x.cru", "<new/>");
  fs::path outside = box.root() / "outside.txt";
  writeFile(outside, "keep me");
  fs::create_directories(box.documents());
  // The copy's name in Documents is a link to a file outside the sandbox's Documents.
  fs::create_symlink(outside, box.documents() / "x.cru");
  ASSERT_EQ(box.run({"crumb-open", "x.cru"}).status, 0);
  // The link's target keeps its content, and the link itself is replaced by a regular 0644 file
  // holding the new bytes.
  EXPECT_EQ(readFile(outside), "keep me");
  EXPECT_FALSE(fs::is_symlink(box.documents() / "x.cru"));
  EXPECT_EQ(readFile(box.documents() / "x.cru"), "<new/>");
  EXPECT_EQ(modeOf(box.documents() / "x.cru"), 0644u);
  // Documents holds exactly one entry, so nothing else is left beside the copy.
  EXPECT_EQ(std::distance(fs::directory_iterator(box.documents()), fs::directory_iterator()), 1);
  EXPECT_TRUE(box.waitForStandIn());
}

// The simulator keeps running after kesh-cli has ended; the test ends it.
TEST(CrumbOpen, CrumbWithOpenReturnsWhileTheSimulatorRuns) {
  CrumbSandbox box;
  box.writeScript("src/main.kesh", "(LOG \"hi\")\n");
  // The started program is told to keep running, so the command's return time shows whether it
  // waited.
  box.letStandInLinger();
  RunResult r = box.run({"crumb", "--open"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::optional<StandInRecord> started = box.waitForStandIn();
  ASSERT_TRUE(started);
  // Signal 0 only tests whether the process exists; this is read before SIGKILL ends it, so the
  // test leaves nothing running.
  bool stillRunning = ::kill(started->pid, 0) == 0;
  ::kill(started->pid, SIGKILL);
  EXPECT_TRUE(stillRunning);
  // The run must finish within 25 seconds, showing the command did not wait for the program to
  // end.
  EXPECT_LT(r.elapsed, std::chrono::seconds(25));
  EXPECT_TRUE(started->args.empty());
  EXPECT_NE(r.out.find(launching("main.cru")), std::string::npos) << r.out;
  EXPECT_EQ(readFile(box.documents() / "main.cru"), readFile(box.work() / "simulation/main.cru"));
  // With no earlier recent list, the list holds only the copy's path, without a trailing newline.
  EXPECT_EQ(readFile(box.app() / "recent.log"), (box.documents() / "main.cru").string());
}

}  // namespace
