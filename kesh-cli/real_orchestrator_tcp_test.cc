// Black-box tests of the commands that reach the console monitor through the
// control port (stop, send) or start one (run), through the built kesh-cli and
// the built orchestrator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "testing/private_network.h"
#include "testing/run_cli.h"

using namespace clitest;

namespace {

using namespace std::chrono_literals;

/// True when nothing holds the control port (in this test's own network).
bool controlPortFree() { return checkControlPortFree().empty(); }

TEST(RealOrchestratorControl, StopAndSendWithNoMonitorFail) {
  ASSERT_TRUE(controlPortFree()) << "another process listens on 127.0.0.1:9000";
  TempDir dir;
  writeFile(dir.path() / "s.kesh", "(LOG 1)\n");
  const std::string noMonitor = "\x1b[38;5;196m[!] Monitor is not running on port 9000.\x1b[0m\n";
  for (const auto& args : {std::vector<std::string>{"stop"}, {"send", "s.kesh"}}) {
    SCOPED_TRACE(args[0]);
    RunResult r = runCli(args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, noMonitor + errorLine("exit status 1"));
  }
}

/// kesh-cli run as a live child: its output is collected as it comes, so a test
/// can wait for a line before it types the next one.
class LiveRun {
 public:
  LiveRun(const fs::path& cwd, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "HOME=" + cwd.string(),
                                  "KESH_PORT=none", KESH_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildOptions options;
    options.cwd = cwd.string();
    options.in = options.out = StreamMode::Pipe;
    options.errIntoOut = true;
    std::string error;
    if (auto started = ChildProcess::start(argv, options, &error)) child_.emplace(std::move(*started));
    if (!child_) {
      out_ = error;
      ended_ = true;
      return;
    }
    reader_ = std::thread([this] { collect(); });
  }
  /// A test that stopped early still ends both programs the way a user would.
  ~LiveRun() {
    if (!child_ || waited_) return;
    type("exit");
    child_->closeInput();
    wait();
  }

  /// Waits until the output holds text; false when the output ends or the time
  /// runs out first.
  bool waitFor(const std::string& text, std::chrono::seconds limit = 30s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return out_.find(text) != std::string::npos || ended_; }) &&
           out_.find(text) != std::string::npos;
  }
  void type(const std::string& line) {
    if (child_) child_->writeInput(line + "\n");
  }
  /// Waits for the child to end; its exit status, or -1 when it never started.
  int wait() {
    if (!child_) return -1;
    reader_.join();
    waited_ = true;
    return child_->wait();
  }
  std::string output() {
    std::lock_guard lock(mutex_);
    return out_;
  }

 private:
  void collect() {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(child_->stdoutFd(), buf, sizeof buf)) > 0) {
      std::lock_guard lock(mutex_);
      out_.append(buf, static_cast<size_t>(n));
      changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }

  std::optional<ChildProcess> child_;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string out_;
  bool ended_ = false;
  bool waited_ = false;
};

TEST(RealOrchestratorControl, RunStartsTheMonitorRunsTheScriptAndEndsOnExit) {
  ASSERT_TRUE(controlPortFree()) << "another process listens on 127.0.0.1:9000";
  TempDir dir;
  writeFile(dir.path() / "s.kesh", "(LOG \"from run\" (+ 40 2))\n");
  auto started = std::chrono::steady_clock::now();
  LiveRun run(dir.path(), {"run", "s.kesh"});
  ASSERT_TRUE(run.waitFor("\x1b[38;5;46m  [LOG] from run 42 \x1b[0m\n")) << run.output();
  EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms) << "the run line waits for the monitor to start";
  run.type("exit");
  EXPECT_EQ(run.wait(), 0) << run.output();
  std::string out = run.output();
  EXPECT_EQ(out.rfind("\x1b[38;5;51m[*] Starting monitor on none @ 9600 baud...\n\x1b[0m", 0), 0u) << out;
  EXPECT_EQ(out.find("Monitor exited."), std::string::npos) << "the monitor ended with status 0";
  EXPECT_TRUE(controlPortFree()) << "the monitor is gone";
}

}  // namespace
