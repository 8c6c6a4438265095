// The installed programs: `cmake --install` of this build tree into a fresh
// prefix gives a kesh-cli that, found on PATH, finds its orchestrator and runs a script.
#include <gtest/gtest.h>

#include "testing/run_cli.h"

using namespace clitest;

namespace {

TEST(Install, InstalledCliOnPathSimulatesAScript) {
  TempDir prefix, work;
  RunResult install =
      runProgram(KESH_CMAKE_COMMAND, {"--install", KESH_BUILD_DIR, "--prefix", prefix.path().string()}, work.path());
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  const fs::path bin = prefix.path() / "bin";
  EXPECT_TRUE(fs::exists(bin / "kesh-cli"));
  EXPECT_TRUE(fs::exists(bin / "kesh-orchestrator.exe"));

  writeFile(work.path() / "s.kesh", "(LOG \"installed\" (+ 40 2))\n");
  RunResult r = runProgram("kesh-cli", {"simulate", "s.kesh"}, work.path(), {{"PATH", bin.string() + ":/usr/bin:/bin"}});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "{\"type\":\"ready\",\"msg\":\"Connected on none\"}\n\x1b[38;5;46m  [LOG] installed 42 \x1b[0m\n"
            "{\"type\":\"execution_complete\"}\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
