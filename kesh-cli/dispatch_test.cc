// Black-box tests of kesh-cli's command dispatch, banner, help and version.
#include <gtest/gtest.h>

#include <sstream>

#include "testing/run_cli.h"

using namespace clitest;

namespace {

// Runs the program in a fresh temporary folder and checks its exit status, the start of its
// standard output, a text it must hold, and that standard error stays empty. One test walks a
// table of command words. Another parses the help listing, checking each row's layout and a few
// fixed rows.
const std::string kClear = "\x1b[H\x1b[2J";
const std::string kVersion = "kesh-cli v1.0.0 (KESH-OS V9.5 package manager)\n";
const std::string kUsage = "Usage: kesh-cli <command> [options]";

struct DispatchCase {
  std::vector<std::string> args;
  int status;
  // Compared as a prefix of the whole output, so a case pins only how the output begins.
  std::string expectedStart;  // what standard output begins with
  std::string alsoHolds;      // and somewhere holds
  // Passed to SCOPED_TRACE so that each failure names its case.
  const char* why;
};

}  // namespace

TEST(Dispatch, WordsStatusesAndTexts) {
  TempDir dir;
  const std::string unknownHelp = "\x1b[38;5;196mUnknown command: help\n\n\x1b[0m";
  const DispatchCase cases[] = {
      {{}, 0, kClear, kUsage, "no argument: banner and help"},
      {{"help"}, 0, kClear, kUsage, "help word"},
      {{"--help"}, 0, kClear, kUsage, "help word"},
      {{"-h", "extra"}, 0, kClear, kUsage, "help word, rest ignored"},
      {{"HELP"}, 2, kClear, unknownHelp, "help words match only as typed"},
      {{"-H"}, 2, kClear, "Unknown command: -h\n", "help words match only as typed"},
      {{""}, 2, kClear, "Unknown command: \n\n", "empty word is unknown"},
      {{"frobnicate"}, 2, kClear, "Unknown command: frobnicate\n\n", "unknown word"},
      {{"version"}, 0, kVersion, "", "version word"},
      {{"VERSION"}, 0, kVersion, "", "command words in any case"},
      {{"-V"}, 0, kVersion, "", "command words in any case"},
      {{"--Version"}, 0, kVersion, "", "command words in any case"},
      {{"list"}, 0, "\x1b[38;5;201m\x1b[1m\nKESH-OS project templates:", "", "templates"},
      {{"LIST", "pkgs"}, 0, "\x1b[38;5;201m\x1b[1m\nKESH-OS macro packages:", "", "pkgs as typed"},
      {{"list", "PKGS"}, 0, "\x1b[38;5;201m\x1b[1m\nKESH-OS project templates:", "", "PKGS is not pkgs"},
      {{"list", "pkgsx"}, 0, "\x1b[38;5;201m\x1b[1m\nKESH-OS project templates:", "", "only pkgs exactly"},
      {{"list-pkgs"}, 0, "\x1b[38;5;201m\x1b[1m\nKESH-OS macro packages:", "", "registry"},
      {{"Init"}, 1, errorLine("missing project name"), "", "a command's error"},
      {{"add"}, 1, errorLine("usage: kesh-cli add <package>  (try 'kesh-cli list-pkgs')"), "", "a command's error"},
  };
  for (const auto& c : cases) {
    RunResult r = runCli(c.args, dir.path());
    SCOPED_TRACE(c.why);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out.substr(0, c.expectedStart.size()), c.expectedStart);
    EXPECT_NE(r.out.find(c.alsoHolds), std::string::npos);
    EXPECT_EQ(r.err, "") << "kesh-cli's own text goes to standard output";
    // For a command's error, with status 1, the whole output must be that one error line, with no
    // banner or help before it.
    if (c.status == 1) {
      EXPECT_EQ(r.out, c.expectedStart) << "exactly one red line";
    }
  }
}

TEST(Dispatch, HelpRowsStartTheirDescriptionsInColumnForty) {
  TempDir dir;
  RunResult r = runCli({"help"}, dir.path());
  // The rows stand between the empty line after the usage line and the reset before the environment line.
  size_t begin = r.out.find(kUsage + "\n\x1b[0m\n");
  ASSERT_NE(begin, std::string::npos);
  // begin sits at the start of the usage text. The two finds skip past the end of the usage line
  // and the line after it, so begin lands on the first row.
  begin = r.out.find('\n', r.out.find('\n', begin) + 1) + 1;
  size_t end = r.out.find("\x1b[0m", begin);
  std::istringstream lines(r.out.substr(begin, end - begin));
  std::vector<std::pair<std::string, std::string>> rows;
  for (std::string line; std::getline(lines, line);) {
    // Each row is two spaces, a name padded up to index 38, which is a space, and a description
    // starting at index 39, which is column 40 counting from one.
    ASSERT_GT(line.size(), 40u) << line;
    EXPECT_EQ(line.substr(0, 2), "  ") << line;
    EXPECT_EQ(line[38], ' ') << line;
    EXPECT_NE(line[39], ' ') << "description in column 40: " << line;
    // The name runs from index 2 to the last non-space at or before index 38; the description is
    // the rest of the line.
    rows.emplace_back(line.substr(2, line.find_last_not_of(' ', 38) - 1), line.substr(39));
  }
  // Seventeen rows in all; the first, the eleventh and the last are checked by their text.
  ASSERT_EQ(rows.size(), 17u) << r.out;
  EXPECT_EQ(rows[0], std::make_pair(std::string("init/new <name> [--template <tpl>]"),
                                    std::string("Scaffold a project (basic, blink, events, pid, crumb)")));
  EXPECT_EQ(rows[10].first, "crumb [file] [--open] [--strict]");
  EXPECT_EQ(rows[16], std::make_pair(std::string("help"), std::string("Show this help")));
  EXPECT_NE(r.out.find("\x1b[38;5;226mEnvironment: KESH_ORCHESTRATOR (exe path), KESH_PORT, KESH_BAUD, "
                       "KESH_CRUMB_DIR\x1b[0m\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("     KESH-OS V9.5 PACKAGE MANAGER\n"), std::string::npos);
}
