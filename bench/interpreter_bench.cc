// Interpreter speed against CPython on the same machine in the same run: one
// counted loop that adds its counter into a global variable, a million passes.
// Prints the best of several runs for each and the ratio (above 1: the
// orchestrator is slower).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "env.h"
#include "script_run.h"
#include "state.h"
#include "value.h"

extern char** environ;

namespace {

constexpr int kRuns = 5;
constexpr const char* kScript = "(SET x 0) (FOR i 0 1000000 (SET x (+ x i))) x";
constexpr int64_t kExpected = 499999500000;

// Module level, as the script's x is a global; timed inside Python so that
// interpreter start-up is left out, as it is for the orchestrator.
constexpr const char* kPython =
    "import time\n"
    "best = None\n"
    "for _ in range(5):\n"
    "    g = {}\n"
    "    t = time.perf_counter()\n"
    "    exec('x = 0\\nfor i in range(0, 1000000):\\n    x = x + i\\n', g)\n"
    "    d = time.perf_counter() - t\n"
    "    assert g['x'] == 499999500000\n"
    "    best = d if best is None else min(best, d)\n"
    "print(best)\n";

double bestOrchestratorSeconds() {
  double best = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    globalEnv = NewEnv(nullptr);
    auto start = std::chrono::steady_clock::now();
    Value value = runLISP(kScript);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (intOf(value) != kExpected) {
      std::fprintf(stderr, "wrong result: %lld\n", static_cast<long long>(intOf(value)));
      return -1;
    }
    best = std::min(best, took.count());
  }
  return best;
}

/// Runs python3 with the timing program; its best time in seconds.
std::optional<double> bestPythonSeconds() {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<std::string> args = {"python3", "-c", kPython};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int error = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(pipeFds[0]);
  if (error != 0) return std::nullopt;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) return std::nullopt;
  return std::stod(text);
}

}  // namespace

int main() {
  double kesh = bestOrchestratorSeconds();
  if (kesh < 0) return 1;
  std::optional<double> python = bestPythonSeconds();
  std::printf("loop: %s\n", kScript);
  std::printf("orchestrator: %.1f ms (best of %d)\n", kesh * 1000, kRuns);
  if (!python) {
    std::printf("python3: not available\n");
    return 0;
  }
  std::printf("python3:      %.1f ms (best of %d)\n", *python * 1000, kRuns);
  std::printf("ratio orchestrator/python3: %.2f\n", kesh / *python);
  return 0;
}
