// Test support: running the built kesh-cli in a temporary folder with a chosen
// environment, and reading back what it wrote.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace clitest {

namespace fs = std::filesystem;

/// What one run of a program left behind.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  std::chrono::milliseconds elapsed{0};
};

/// Environment for a run: nothing is inherited but these.
using Env = std::map<std::string, std::string>;

/// The argument vector that runs program with args under exactly env (plus a
/// plain PATH and HOME in cwd).
inline std::vector<std::string> argvUnderEnv(const std::string& program, const std::vector<std::string>& args,
                                             const fs::path& cwd, const Env& env) {
  std::vector<std::string> argv = {"/usr/bin/env", "-i"};
  Env full = {{"PATH", "/usr/bin:/bin"}, {"HOME", cwd.string()}};
  for (const auto& [k, v] : env) full[k] = v;
  for (const auto& [k, v] : full) argv.push_back(k + "=" + v);
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

/// Runs program with args in cwd under exactly env (plus a plain PATH), feeding input.
inline RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
                            const Env& env = {}, const std::string& input = "") {
  std::vector<std::string> argv = argvUnderEnv(program, args, cwd, env);
  ChildOptions options;
  options.cwd = cwd.string();
  options.in = options.out = options.err = StreamMode::Pipe;
  ::umask(022);  // the modes kesh-cli asks for, unmasked by the test runner's habits
  RunResult result;
  auto started = std::chrono::steady_clock::now();
  std::string error;
  auto child = ChildProcess::start(argv, options, &error);
  if (!child) {
    result.err = error;
    return result;
  }
  std::thread errReader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(child->stderrFd(), buf, sizeof buf)) > 0) result.err.append(buf, static_cast<size_t>(n));
  });
  std::thread inWriter([&] {
    child->writeInput(input);
    child->closeInput();
  });
  result.out = child->readAllOutput();
  inWriter.join();
  errReader.join();
  result.status = child->wait();
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  return result;
}

/// Runs the built kesh-cli.
inline RunResult runCli(const std::vector<std::string>& args, const fs::path& cwd, const Env& env = {},
                        const std::string& input = "") {
  return runProgram(KESH_CLI_PATH, args, cwd, env, input);
}

/// A fresh temporary folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "kesh-cli-test-XXXXXX").string();
    path_ = fs::path(::mkdtemp(pattern.data()));
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline void writeFile(const fs::path& path, const std::string& text, fs::perms mode = fs::perms(0644)) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, mode);
}

inline unsigned modeOf(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

/// The red error line kesh-cli prints for message.
inline std::string errorLine(const std::string& message) {
  return "\x1b[38;5;196m[!] " + message + "\x1b[0m\n";
}

}  // namespace clitest
