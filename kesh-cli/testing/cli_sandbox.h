// Test fixture for kesh-cli's commands that start outside tools: a private
// temporary folder, stand-in programs on PATH that log how they were called,
// and a run of the built kesh-cli in a given folder with given standard input.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ansi.h"
#include "testing/run_cli.h"

namespace sandbox {

namespace fs = std::filesystem;

/// One logged call of a stand-in program.
struct ToolCall {
  std::string tool;
  std::string cwd;
  std::vector<std::string> args;
};

/// What running a command gave: everything on standard output and the exit status.
struct Outcome {
  std::string out;
  int status = 0;
};

/// A fresh temporary folder holding a "bin" folder of stand-ins that is the whole
/// PATH, an empty "dev" device folder and an empty "tmp" TMPDIR.
class Sandbox {
 public:
  Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "kesh-sandbox-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    fs::create_directories(bin());
    fs::create_directories(dev());
    fs::create_directories(tmp());
  }
  ~Sandbox() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path root() const { return root_; }
  fs::path bin() const { return root_ / "bin"; }
  fs::path dev() const { return root_ / "dev"; }
  fs::path tmp() const { return root_ / "tmp"; }
  fs::path log() const { return root_ / "calls.log"; }

  /// Writes a file (and its folders) under the sandbox; returns its path.
  fs::path write(const fs::path& relative, const std::string& text = "") const {
    fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  /// A stand-in program: logs its name, folder and arguments (tab-separated, one
  /// call per line), runs body, then exits with status.
  void tool(const std::string& name, int status = 0, const std::string& body = "") const {
    std::string script = "#!/bin/sh\n{ printf '%s\\t%s' '" + name + "' \"$PWD\"; printf '\\t%s' \"$@\"; echo; } >> '" +
                         log().string() + "'\n" + body + "\nexit " + std::to_string(status) + "\n";
    fs::path path = write(fs::path("bin") / name, script);
    ::chmod(path.c_str(), 0755);
  }

  std::vector<ToolCall> calls() const {
    std::vector<ToolCall> result;
    std::ifstream in(log());
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::stringstream split(line);
      for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
      if (fields.size() < 2) continue;
      result.push_back({fields[0], fields[1], {fields.begin() + 2, fields.end()}});
    }
    return result;
  }

  /// Names left in the sandbox's TMPDIR.
  std::vector<std::string> tmpEntries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp())) names.push_back(e.path().filename().string());
    return names;
  }

  /// Runs the built kesh-cli with words in folder cwd, with the sandbox's PATH, TMPDIR and
  /// device folder and input on standard input.
  Outcome run(const std::vector<std::string>& words, const fs::path& cwd, const std::string& input = "") const {
    clitest::RunResult r = clitest::runCli(
        words, cwd, {{"PATH", bin().string()}, {"TMPDIR", tmp().string()}, {"KESH_DEV_DIR", dev().string()}}, input);
    EXPECT_EQ(r.err, "") << "kesh-cli and the stand-ins write nothing to standard error";
    return {r.out, r.status};
  }

 private:
  fs::path root_;
};

using clitest::errorLine;

}  // namespace sandbox
