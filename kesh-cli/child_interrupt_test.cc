// An interrupted simulate: kesh-cli ends its child, shows what the child had
// printed, and then ends by the signal it was sent. Signals go to kesh-cli
// alone, so the child ends only if kesh-cli ends it.
#include "child_interrupt.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <future>

#include "testing/read_watch.h"
#include "testing/run_cli.h"

using namespace clitest;

namespace {

constexpr auto kPatience = std::chrono::seconds(60);

std::string logLine(const std::string& text) { return "\x1b[38;5;46m  [LOG] " + text + " \x1b[0m\n"; }

/// Send `signal` to kesh-cli once the child has read `mark` (a file of the working folder).
struct Step {
  const char* mark;
  int signal;
};

/// What an interrupted kesh-cli left: its raw wait status and its two outputs.
struct Ending {
  int status = -1;
  std::string out, err;
};

Ending simulateInterrupted(const fs::path& work, const Env& env, const std::vector<Step>& steps) {
  std::vector<std::unique_ptr<ReadWatch>> watches;
  for (const Step& step : steps) watches.push_back(std::make_unique<ReadWatch>(work / step.mark));
  std::vector<std::string> argv = {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin"};
  for (const auto& [name, value] : env) argv.push_back(name + "=" + value);
  argv.insert(argv.end(), {KESH_CLI_PATH, "simulate", "loop.kesh"});
  ChildOptions options;
  options.cwd = work.string();
  options.in = StreamMode::Null;
  options.out = options.err = StreamMode::Pipe;
  std::string error;
  auto cli = ChildProcess::start(argv, options, &error);
  Ending ending;
  if (!cli) {
    ADD_FAILURE() << error;
    return ending;
  }
  auto out = std::async(std::launch::async, [&] { return cli->readAllOutput(); });
  auto err = std::async(std::launch::async, [&] {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(cli->stderrFd(), buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    return text;
  });
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_TRUE(watches[i]->waitForRead(kPatience)) << "the child never read " << steps[i].mark;
    ::kill(cli->pid(), steps[i].signal);
  }
  if (out.wait_for(kPatience) != std::future_status::ready) {
    ADD_FAILURE() << "kesh-cli did not end after the signal";
    ::kill(cli->pid(), SIGKILL);
  }
  ending.out = out.get();
  ending.err = err.get();
  ending.status = cli->waitRaw();
  return ending;
}

TEST(SimulateInterrupt, EndsTheChildShowsItsOutputAndEndsByTheSignal) {
  // Stands in for an orchestrator that ignores SIGTERM; it reads "termed" when one arrives.
  const char* stubborn =
      "#!/bin/sh\ntrap 'cat termed >/dev/null' TERM\necho started\ncat ready >/dev/null\nwhile :; do :; done\n";
  struct Case {
    const char* why;
    bool standIn;
    std::vector<Step> steps;
    int endedBy;
  } cases[] = {
      {"Ctrl-C", false, {{"reached.kesh", SIGINT}}, SIGINT},
      {"terminate", false, {{"reached.kesh", SIGTERM}}, SIGTERM},
      {"a child that ignores the first signal is killed by the second",
       true,
       {{"ready", SIGINT}, {"termed", SIGINT}},
       SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    const fs::path work = dir.path();
    writeFile(work / "loop.kesh", "(LOG \"before\")\n(INCLUDE \"reached.kesh\")\n(WHILE 1 (DELAY 20))\n");
    writeFile(work / "reached.kesh", "; read once the script has printed \"before\"\n");
    writeFile(work / "ready", "");
    writeFile(work / "termed", "");
    writeFile(work / "stubborn.sh", stubborn, fs::perms(0755));
    Env env;
    if (c.standIn) env["KESH_ORCHESTRATOR"] = (work / "stubborn.sh").string();

    Ending e = simulateInterrupted(work, env, c.steps);
    EXPECT_TRUE(WIFSIGNALED(e.status) && WTERMSIG(e.status) == c.endedBy) << "raw status " << e.status;
    EXPECT_EQ(e.err, "");
    if (c.standIn) {
      EXPECT_EQ(e.out, "started\n");
      continue;
    }
    const std::string start = "{\"type\":\"ready\",\"msg\":\"Connected on none\"}\n" + logLine("before");
    EXPECT_EQ(e.out.substr(0, start.size()), start);
    EXPECT_EQ(e.out.find("execution_complete"), std::string::npos) << "the script never ended:\n" << e.out;
  }
}

}  // namespace
