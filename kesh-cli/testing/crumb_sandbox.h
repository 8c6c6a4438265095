// Test support: a sandbox for the crumb commands, with a working folder, a
// user profile, an APPDATA folder and a stand-in for the simulator that
// records how it was started.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "testing/run_cli.h"

namespace clitest {

/// How the simulator stand-in was started.
struct StandInRecord {
  int pid = -1;
  std::vector<std::string> args;
  std::string cwd;
};

/// Temporary folders for one test and the environment that points at them.
class CrumbSandbox {
 public:
  CrumbSandbox() {
    for (const char* folder : {"work", "home", "app", "crumb", "tmp"}) fs::create_directories(root_.path() / folder);
    installStandIn(crumb());
  }

  fs::path root() const { return root_.path(); }
  fs::path work() const { return root_.path() / "work"; }
  fs::path home() const { return root_.path() / "home"; }
  fs::path app() const { return root_.path() / "app"; }
  fs::path crumb() const { return root_.path() / "crumb"; }
  fs::path documents() const { return home() / "Documents"; }
  fs::path recordFile() const { return root_.path() / "record"; }

  Env env() const {
    return {{"USERPROFILE", home().string()},
            {"APPDATA", app().string()},
            {"KESH_CRUMB_DIR", crumb().string()},
            {"TMPDIR", (root_.path() / "tmp").string()}};
  }

  RunResult run(const std::vector<std::string>& args) const { return runCli(args, work(), env()); }

  /// A "CRUMBWPF.exe" in folder that lets go of kesh-cli's output at once,
  /// records its pid, arguments and folder, and ends unless told to linger.
  void installStandIn(const fs::path& folder) const {
    std::string record = recordFile().string();
    writeFile(folder / "CRUMBWPF.exe",
              "#!/bin/sh\n"
              "exec >/dev/null 2>&1 </dev/null\n"
              "{ echo $$; pwd; for a in \"$@\"; do echo \"$a\"; done; } > '" + record + ".part'\n"
              "mv '" + record + ".part' '" + record + "'\n"
              "if [ -f '" + lingerFile().string() + "' ]; then exec sleep 30; fi\n",
              fs::perms(0755));
  }

  /// Makes the next stand-in stay running until the test ends it.
  void letStandInLinger() const { writeFile(lingerFile(), ""); }

  /// Waits for the stand-in's record; nullopt when none came within the deadline.
  std::optional<StandInRecord> waitForStandIn() const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(recordFile())) {
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::istringstream lines(readFile(recordFile()));
    StandInRecord record;
    std::string line;
    std::getline(lines, line);
    record.pid = std::stoi(line);
    std::getline(lines, record.cwd);
    while (std::getline(lines, line)) record.args.push_back(line);
    return record;
  }

  /// Writes a small script into the working folder.
  void writeScript(const std::string& relative, const std::string& text) const { writeFile(work() / relative, text); }

 private:
  fs::path lingerFile() const { return root_.path() / "linger"; }

  TempDir root_;
};

}  // namespace clitest
