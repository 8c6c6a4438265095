// Tests of starting child processes.
#include "child_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>

TEST(ChildProcess, PipesInputToOutputAndReportsStatus) {
  ChildOptions opts;
  opts.in = StreamMode::Pipe;
  opts.out = StreamMode::Pipe;
  std::string error;
  // Standard error is inherited, so "err" never appears in the piped output.
  auto child = ChildProcess::start({"sh", "-c", "cat; echo err >&2; exit 3"}, opts, &error);
  ASSERT_TRUE(child) << error;
  ASSERT_TRUE(child->writeInput("hello\n"));
  // Without this close, cat never sees end of input and readAllOutput would wait forever.
  child->closeInput();
  EXPECT_EQ(child->readAllOutput(), "hello\n");
  EXPECT_EQ(child->wait(), 3);
}

TEST(ChildProcess, MergesErrorIntoOutputInOrderAndRunsInFolder) {
  ChildOptions opts;
  opts.out = StreamMode::Pipe;
  opts.errIntoOut = true;
  opts.cwd = std::filesystem::temp_directory_path().string();
  auto child = ChildProcess::start({"sh", "-c", "echo a; echo b >&2; pwd"}, opts, nullptr);
  ASSERT_TRUE(child);
  // The expected folder is written with links resolved, because the temp path may pass through a
  // link that pwd does not print.
  std::string expected = "a\nb\n" + std::filesystem::canonical(opts.cwd).string() + "\n";
  EXPECT_EQ(child->readAllOutput(), expected);
  EXPECT_EQ(child->wait(), 0);
}

TEST(ChildProcess, ArgumentsAreNeverInterpretedByAShell) {
  ChildOptions opts;
  opts.out = StreamMode::Pipe;
  // printf repeats its format for each argument, so the space, "$(...)" and ";" must come through
  // exactly as written, one argument per "|".
  auto child = ChildProcess::start({"printf", "%s|", "a b", "$(echo x);y"}, opts, nullptr);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->readAllOutput(), "a b|$(echo x);y|");
  child->wait();
}

TEST(ChildProcess, MissingProgramIsAnError) {
  std::string error;
  // Default options are passed; the lookup fails before any stream is wired.
  EXPECT_FALSE(ChildProcess::start({"kesh-no-such-program"}, {}, &error));
  EXPECT_NE(error.find("kesh-no-such-program"), std::string::npos);
  EXPECT_EQ(findOnPath("kesh-no-such-program"), "");
  EXPECT_NE(findOnPath("sh"), "");
}

// kesh-cli ignores SIGPIPE once it has started a child; the children it starts
// after that must not inherit the ignored signal.
TEST(ChildProcess, ChildrenStartWithSigpipeAtItsDefault) {
  ChildOptions opts;
  opts.out = StreamMode::Pipe;
  // Two rounds: the first start leaves the test process ignoring SIGPIPE, and the second checks
  // that a child started after that still has the default.
  for (int round = 0; round < 2; ++round) {
    auto child = ChildProcess::start({"cat", "/proc/self/status"}, opts, nullptr);
    ASSERT_TRUE(child);
    std::istringstream status(child->readAllOutput());
    child->wait();
    // All bits set means a missing SigIgn line fails the check.
    unsigned long long ignored = ~0ULL;
    for (std::string line; std::getline(status, line);) {
      // SigIgn is a hex mask in which signal n is bit n-1.
      if (line.starts_with("SigIgn:")) ignored = std::stoull(line.substr(7), nullptr, 16);
    }
    EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u) << "round " << round;
  }
}
