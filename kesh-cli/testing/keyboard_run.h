// Test support: running the built kesh-cli with a pseudo-terminal as its
// standard input, as a user at a keyboard has it: the input never ends, and
// what is typed arrives as it is typed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "testing/run_cli.h"

extern char** environ;

namespace clitest {

/// A pseudo-terminal in raw mode: no echo, and lines of any length pass whole.
class Keyboard {
 public:
  Keyboard() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    terminal_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    ::tcgetattr(terminal_, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(terminal_, TCSANOW, &mode);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~Keyboard() {
    closeTerminal();
    if (master_ >= 0) ::close(master_);
  }
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  bool ready() const { return terminal_ >= 0; }
  /// The end a program reads; the keyboard holds it until closeTerminal.
  int terminal() const { return terminal_; }
  void closeTerminal() {
    if (terminal_ >= 0) ::close(terminal_);
    terminal_ = -1;
  }
  /// The end typing goes into (non-blocking).
  int keys() const { return master_; }

 private:
  int master_ = -1;
  int terminal_ = -1;
};

/// Runs the built kesh-cli with args in cwd under env (as runCli does), its
/// standard input a keyboard on which `typed` is typed. Waits up to `timeout`
/// for it to end; one still running then is killed, with status -1.
inline RunResult runCliAtKeyboard(const std::vector<std::string>& args, const fs::path& cwd, const Env& env,
                                  std::string typed, std::chrono::milliseconds timeout) {
  RunResult result;
  Keyboard keyboard;
  int out[2], err[2];
  if (!keyboard.ready() || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return result;
  std::vector<std::string> argv = argvUnderEnv(KESH_CLI_PATH, args, cwd, env);
  std::vector<char*> argp;
  for (std::string& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, keyboard.terminal(), 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  auto started = std::chrono::steady_clock::now();
  int rc = ::posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  keyboard.closeTerminal();
  ::close(out[1]);
  ::close(err[1]);
  bool killed = false;
  const auto deadline = started + timeout;
  std::string* captured[] = {&result.out, &result.err};
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {keyboard.keys(), POLLOUT, 0}};
  while (rc == 0 && (fds[0].fd >= 0 || fds[1].fd >= 0)) {
    if (typed.empty()) fds[2].fd = -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!killed && left.count() <= 0) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
    if (::poll(fds, 3, killed ? -1 : static_cast<int>(left.count()) + 1) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      char buffer[4096];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        captured[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents) {
      ssize_t n = ::write(fds[2].fd, typed.data(), typed.size());
      if (n > 0) typed.erase(0, static_cast<size_t>(n));
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd >= 0) ::close(fds[i].fd);
  }
  int raw = 0;
  while (rc == 0 && ::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  result.status = rc != 0 || killed || !WIFEXITED(raw) ? -1 : WEXITSTATUS(raw);
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  return result;
}

}  // namespace clitest
