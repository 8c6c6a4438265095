// Black-box tests of simulate, run and build through the built kesh-cli and the built
// orchestrator, found by kesh-cli's own lookup.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "file_read.h"
#include "testing/run_cli.h"

using namespace clitest;

namespace {

constexpr const char* kScript = "(LOG \"hello\" 42)\n(SET x (+ 1 2))\n(LOG x)\n";

std::string logLine(const std::string& text) { return "\x1b[38;5;46m  [LOG] " + text + " \x1b[0m\n"; }

TEST(RealOrchestrator, SimulateRunsTheScriptAndPrintsReadyOutputAndCompletion) {
  TempDir dir;
  writeFile(dir.path() / "s.kesh", kScript);
  RunResult r = runCli({"simulate", "s.kesh"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "{\"type\":\"ready\",\"msg\":\"Connected on none\"}\n" + logLine("hello 42") + logLine("3") +
                       "{\"type\":\"execution_complete\"}\n");
  EXPECT_EQ(r.err, "");
}

// A console monitor whose port does not open ends with status 1, and so does run.
TEST(RealOrchestrator, RunWhoseMonitorCannotOpenItsPortFails) {
  TempDir dir;
  writeFile(dir.path() / "s.kesh", kScript);
  RunResult r = runCli({"run", "s.kesh"}, dir.path(), {{"KESH_PORT", "/dev/nonexist"}});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(r.out.ends_with("\x1b[38;5;226mMonitor exited.\x1b[0m\n" + errorLine("exit status 1"))) << r.out;
}

// The image holds the script text: read back, its records give the text again.
TEST(RealOrchestrator, BuildWritesTheHexBesideTheScript) {
  TempDir dir;
  writeFile(dir.path() / "proj/s.kesh", kScript);
  RunResult r = runCli({"build", "proj/s.kesh"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  const fs::path hex = dir.path() / "proj/s.hex";
  EXPECT_NE(r.out.find("[SYS] Binary Hex artifact generated: " + hex.string()), std::string::npos) << r.out;
  std::istringstream records(readFile(hex));
  std::string record, data;
  bool sawEnd = false;
  while (std::getline(records, record)) {
    ASSERT_GE(record.size(), 11u) << record;
    ASSERT_EQ(record[0], ':');
    unsigned sum = 0;
    for (size_t i = 1; i + 1 < record.size(); i += 2) sum += std::stoul(record.substr(i, 2), nullptr, 16);
    EXPECT_EQ(sum % 256, 0u) << "checksum of " << record;
    std::string type = record.substr(7, 2);
    if (type == "01") sawEnd = true;
    if (type != "00") continue;
    size_t length = std::stoul(record.substr(1, 2), nullptr, 16);
    ASSERT_EQ(record.size(), 11 + 2 * length) << record;
    for (size_t i = 0; i < length; ++i) data += static_cast<char>(std::stoul(record.substr(9 + 2 * i, 2), nullptr, 16));
  }
  EXPECT_TRUE(sawEnd);
  EXPECT_EQ(data, kScript);
}

// Whatever keeps the artifact from being written, the orchestrator's status 1
// becomes kesh-cli's.
TEST(RealOrchestrator, BuildFailurePassesStatusOneOn) {
  TempDir dir;
  writeFile(dir.path() / "huge.kesh", std::string(kMaxScriptFileBytes + 1, ' '));
  writeFile(dir.path() / "blocked.kesh", kScript);
  fs::create_directory(dir.path() / "blocked.hex");
  ASSERT_EQ(mkfifo((dir.path() / "pipe.kesh").c_str(), 0600), 0);
  const struct {
    const char* script;
    const char* shown;  // the orchestrator's own red line
  } cases[] = {
      {"huge.kesh", "[!] Not built: script file larger than 1048576 bytes."},
      {"pipe.kesh", "[!] File access denied."},
      {"blocked.kesh", "[!] Failed to write hex artifact."},
  };
  for (const auto& c : cases) {
    RunResult r = runCli({"build", c.script}, dir.path());
    EXPECT_EQ(r.status, 1) << c.script << "\n" << r.out;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.script << "\n" << r.out;
    EXPECT_TRUE(r.out.ends_with(errorLine("exit status 1"))) << c.script << "\n" << r.out;
  }
}

}  // namespace
