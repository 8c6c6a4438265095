// Black-box tests of add, install and list-pkgs in project folders.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "testing/run_cli.h"

using namespace clitest;
using nlohmann::ordered_json;

namespace {

const std::string kNotAProject = "not inside a KESH project (no kesh.json here)";

/// A project made by init in a temporary folder; commands run inside it.
class Project {
 public:
  explicit Project(const std::string& tpl) {
    EXPECT_EQ(runCli({"init", "p", "-t", tpl}, dir_.path()).status, 0);
  }
  RunResult run(const std::vector<std::string>& args) { return runCli(args, root()); }
  fs::path root() const { return dir_.path() / "p"; }
  std::string manifestText() const { return readFile(root() / "kesh.json"); }
  ordered_json manifest() const { return ordered_json::parse(manifestText()); }

 private:
  TempDir dir_;
};

std::string green(const std::string& text) { return "\x1b[38;5;46m" + text + "\n\x1b[0m"; }

std::string keptLine(const std::string& path, const std::string& package) {
  return "\x1b[38;5;226m  ~ Kept " + path + ": it differs from the text of package " + package +
         " (remove it to get the package's text)\x1b[0m\n";
}

std::vector<std::string> keysOf(const ordered_json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

}  // namespace

TEST(Packages, AddWritesLibraryAndRewritesManifest) {
  Project p("basic");
  fs::remove(p.root() / "lib/cyber.kesh");
  RunResult r = p.run({"add", "CYBER"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, green("  + Added package CYBER -> lib/cyber.kesh"));
  std::string lib = readFile(p.root() / "lib/cyber.kesh");
  EXPECT_EQ(lib.rfind("; ==========", 0), 0u);
  EXPECT_EQ(lib.back(), ')');
  EXPECT_EQ(modeOf(p.root() / "lib/cyber.kesh"), 0644u);
  EXPECT_EQ(p.manifestText(),
            "{\n  \"name\": \"p\",\n  \"template\": \"basic\",\n  \"version\": \"1.0.0\",\n"
            "  \"main\": \"src/main.kesh\",\n  \"dependencies\": {\n    \"CYBER\": \"cyber.kesh\"\n  }\n}\n");

  Project pid("pid");
  ASSERT_EQ(pid.run({"add", "pid", "cyber"}).status, 0);
  EXPECT_NE(pid.manifestText().find("    \"cyber\": \"cyber.kesh\",\n    \"pid\": \"pid.kesh\"\n"), std::string::npos);
}

// Two adds at once each read the manifest, add their package and write it
// back: without taking turns, the later write drops the earlier's package.
TEST(Packages, AddsAtOnceKeepEveryDependency) {
  constexpr int kRounds = 20;
  Project p("blink");
  const std::string start = R"({"name": "p", "author": "me", "dependencies": {}})";
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    writeFile(p.root() / "kesh.json", start);
    RunResult cyber, pid;
    std::thread other([&] { cyber = p.run({"add", "cyber"}); });
    pid = p.run({"add", "pid"});
    other.join();
    EXPECT_EQ(cyber.status, 0) << cyber.out;
    EXPECT_EQ(pid.status, 0) << pid.out;
    ordered_json m = p.manifest();
    ASSERT_EQ(m["dependencies"], ordered_json::parse(R"({"cyber": "cyber.kesh", "pid": "pid.kesh"})"));
    ASSERT_EQ(m["author"], "me");
  }
}

// kesh.json is the user's file too: add changes the dependencies and keeps
// every other key and the file's mode.
TEST(Packages, AddKeepsOtherKeysAndTheFileMode) {
  Project p("basic");
  writeFile(p.root() / "kesh.json",
            R"({"author": "me", "Main": "src/app.kesh", "board": {"type": "nano", "ports": [1, 2]}, "name": "p"})",
            fs::perms(0600));
  ASSERT_EQ(p.run({"add", "pid"}).status, 0);
  EXPECT_EQ(modeOf(p.root() / "kesh.json"), 0600u);
  ordered_json m = p.manifest();
  EXPECT_EQ(keysOf(m), (std::vector<std::string>{"name", "template", "version", "main", "dependencies", "author",
                                                 "board"}))
      << "a key read in another letter case is written as the field it fills";
  EXPECT_EQ(m["main"], "src/app.kesh");
  EXPECT_EQ(m["author"], "me");
  EXPECT_EQ(m["board"], ordered_json::parse(R"({"type": "nano", "ports": [1, 2]})"));
  EXPECT_EQ(m["dependencies"], ordered_json::parse(R"({"pid": "pid.kesh"})"));

  writeFile(p.root() / "kesh.json", R"({"name": "p"})", fs::perms(0664));
  ASSERT_EQ(p.run({"add", "cyber"}).status, 0);
  EXPECT_EQ(modeOf(p.root() / "kesh.json"), 0664u) << "the umask does not narrow a kept mode";
}

// lib holds the user's macros: a package file changed there stays, with a
// yellow line naming it, while a missing or unchanged one is written.
TEST(Packages, ChangedLibraryFileIsKeptAndNamed) {
  Project p("pid");
  const std::string changed = readFile(p.root() / "lib/pid.kesh") + "\n(DEFUN MINE () 1)";
  writeFile(p.root() / "lib/pid.kesh", changed);
  const std::string cyber = readFile(p.root() / "lib/cyber.kesh");

  RunResult install = p.run({"install"});
  EXPECT_EQ(install.status, 0);
  EXPECT_EQ(install.out, keptLine("lib/pid.kesh", "pid"));
  RunResult add = p.run({"add", "pid", "cyber"});
  EXPECT_EQ(add.status, 0);
  EXPECT_EQ(add.out, keptLine("lib/pid.kesh", "pid") + green("  + Added package pid -> lib/pid.kesh") +
                         green("  + Added package cyber -> lib/cyber.kesh"));
  EXPECT_EQ(readFile(p.root() / "lib/pid.kesh"), changed);
  EXPECT_EQ(readFile(p.root() / "lib/cyber.kesh"), cyber);
  EXPECT_EQ(p.manifest()["dependencies"], ordered_json::parse(R"({"cyber": "cyber.kesh", "pid": "pid.kesh"})"));

  // A file longer than the package's text differs without being read whole.
  writeFile(p.root() / "lib/pid.kesh", std::string(2 * 1024 * 1024, ';'));
  EXPECT_EQ(p.run({"install"}).out, green("  + Installed cyber -> lib/cyber.kesh") + keptLine("lib/pid.kesh", "pid"));
  EXPECT_EQ(fs::file_size(p.root() / "lib/pid.kesh"), 2u * 1024 * 1024);

  fs::remove(p.root() / "lib/pid.kesh");
  EXPECT_EQ(p.run({"install"}).out,
            green("  + Installed cyber -> lib/cyber.kesh") + green("  + Installed pid -> lib/pid.kesh"));
  EXPECT_EQ(readFile(p.root() / "lib/pid.kesh") + "\n(DEFUN MINE () 1)", changed);
}

TEST(Packages, AddStopsAtTheFirstUnknownNameKeepingEarlierOnes) {
  Project p("blink");
  RunResult r = p.run({"add", "cyber", "n\"ope", "pid"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, green("  + Added package cyber -> lib/cyber.kesh") +
                       errorLine("unknown package \"n\\\"ope\" (try 'kesh-cli list-pkgs')"));
  EXPECT_EQ(p.manifest()["dependencies"], ordered_json::parse(R"({"cyber": "cyber.kesh"})"));
  EXPECT_FALSE(fs::exists(p.root() / "lib/pid.kesh"));
}

TEST(Packages, AddEscapesTextsInitLeftPlain) {
  TempDir dir;
  ASSERT_EQ(runCli({"init", "R&D"}, dir.path()).status, 0);
  EXPECT_NE(readFile(dir.path() / "R&D/kesh.json").find("\"R&D\""), std::string::npos);
  ASSERT_EQ(runCli({"add", "pid"}, dir.path() / "R&D").status, 0);
  EXPECT_NE(readFile(dir.path() / "R&D/kesh.json").find("\"name\": \"R\\u0026D\""), std::string::npos);
}

TEST(Packages, NoProjectOrBrokenManifest) {
  struct Case {
    const char* manifest;  // nullptr: no kesh.json at all
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {nullptr, {"add", "cyber"}},
      {nullptr, {"install"}},
      {"{\"name\": ", {"add", "cyber"}},
      {"{\"name\": 7}", {"install"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.manifest) writeFile(dir.path() / "kesh.json", c.manifest);
    RunResult r = runCli(c.args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, errorLine(kNotAProject)) << c.args[0];
    EXPECT_FALSE(fs::exists(dir.path() / "lib"));
  }
}

TEST(Packages, InstallWritesRecordedPackages) {
  Project basic("basic");
  RunResult none = basic.run({"install"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out,
            "\x1b[38;5;226mkesh.json has no dependencies. Add one with 'kesh-cli add <package>'.\x1b[0m\n");

  Project pid("pid");
  writeFile(pid.root() / "kesh.json", R"({"main": "src/main.kesh", "dependencies": {"Pid": "tuning.kesh"}})");
  RunResult r = pid.run({"install"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, green("  + Installed Pid -> lib/tuning.kesh"));
  EXPECT_EQ(readFile(pid.root() / "lib/tuning.kesh"), readFile(pid.root() / "lib/pid.kesh"));

  fs::remove_all(pid.root() / "lib");
  r = pid.run({"install"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, errorLine("open lib/tuning.kesh: No such file or directory")) << "lib is not created";
}

TEST(Packages, InstallRefusesUnknownPackagesAndPathsOutsideLib) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"nope": "nope.kesh"})", "unknown package \"nope\" declared in kesh.json"},
      {R"({"pid": "../escape.kesh"})",
       "package \"pid\" in kesh.json names the file \"../escape.kesh\", which is not a plain file name inside lib"},
      {R"({"pid": "sub/pid.kesh"})",
       "package \"pid\" in kesh.json names the file \"sub/pid.kesh\", which is not a plain file name inside lib"},
      {R"({"pid": "..\\pid.kesh"})",
       "package \"pid\" in kesh.json names the file \"..\\\\pid.kesh\", which is not a plain file name inside lib"},
      {R"({"pid": ".."})",
       "package \"pid\" in kesh.json names the file \"..\", which is not a plain file name inside lib"},
      {R"({"pid": ""})",
       "package \"pid\" in kesh.json names the file \"\", which is not a plain file name inside lib"},
  };
  for (const auto& [deps, error] : cases) {
    TempDir dir;
    fs::create_directories(dir.path() / "work/lib");
    writeFile(dir.path() / "work/kesh.json", R"({"dependencies": )" + deps + "}");
    RunResult r = runCli({"install"}, dir.path() / "work");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, errorLine(error));
    EXPECT_TRUE(fs::is_empty(dir.path() / "work/lib"));
    EXPECT_FALSE(fs::exists(dir.path() / "escape.kesh"));
  }
}

TEST(Packages, ListPkgsPadsNamesToTwelveColumns) {
  TempDir dir;
  RunResult r = runCli({"list-pkgs"}, dir.path());
  EXPECT_EQ(r.out,
            "\x1b[38;5;201m\x1b[1m\nKESH-OS macro packages:\x1b[0m\n"
            "  \x1b[38;5;46mcyber       \x1b[0mcyber.kesh - alarms, PID arming, common helpers\n"
            "  \x1b[38;5;46mpid         \x1b[0mpid.kesh - PID tuning macros\n");
}
