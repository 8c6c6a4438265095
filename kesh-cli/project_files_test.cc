// Tests of writing into a project: no symbolic link below the project's root is
// ever followed, by the helpers and by every command that writes there.
#include "project_files.h"

#include <gtest/gtest.h>

#include <functional>

#include "testing/crumb_sandbox.h"

using namespace clitest;

namespace {

const std::string kLinkRefusal = "refusing to write through the symbolic link ";
const std::string kLeadsOut = " (it may lead out of the project)";

/// A project root and, beside it, the place its links lead to.
struct LinkedProject {
  TempDir dir;
  fs::path root() const { return dir.path() / "project"; }
  fs::path outside() const { return dir.path() / "outside"; }
  LinkedProject() {
    fs::create_directories(root());
    writeFile(outside() / "keep.txt", "keep me");
  }
  /// Everything in the outside folder, names and texts.
  std::string outsideState() const {
    std::string state;
    for (const auto& entry : fs::recursive_directory_iterator(outside())) {
      state += entry.path().string() + "=" + (entry.is_regular_file() ? readFile(entry.path()) : "") + ";";
    }
    return state;
  }
};

TEST(ProjectFiles, NoLinkBelowTheRootIsFollowed) {
  struct Case {
    const char* why;
    std::function<void(const LinkedProject&)> plant;
    std::function<CmdError(const std::string& root)> write;
    std::string refused;  // the link the error names, below the root
  };
  const Case cases[] = {
      {"file is a link", [](const LinkedProject& p) { fs::create_symlink(p.outside() / "keep.txt", p.root() / "f.txt"); },
       [](const std::string& root) { return writeProjectFile({root, "f.txt"}, "new"); }, "f.txt"},
      {"folder on the way is a link",
       [](const LinkedProject& p) { fs::create_directory_symlink(p.outside(), p.root() / "lib"); },
       [](const std::string& root) { return writeProjectFile({root, "lib/new.kesh"}, "new"); }, "lib"},
      {"deeper folder is a link",
       [](const LinkedProject& p) {
         fs::create_directories(p.root() / "a");
         fs::create_directory_symlink(p.outside(), p.root() / "a/b");
       },
       [](const std::string& root) { return makeProjectFolders({root, "a/b/c"}); }, "a/b"},
      {"folder to create is a dangling link",
       [](const LinkedProject& p) { fs::create_directory_symlink(p.outside() / "new", p.root() / "sim"); },
       [](const std::string& root) { return makeProjectFolders({root, "sim"}); }, "sim"},
      {"dangling link where the file goes",
       [](const LinkedProject& p) { fs::create_symlink(p.outside() / "made.txt", p.root() / "f.txt"); },
       [](const std::string& root) { return writeProjectFile({root, "f.txt"}, "new"); }, "f.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    LinkedProject p;
    c.plant(p);
    std::string before = p.outsideState();
    CmdError error = c.write(p.root().string());
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, kLinkRefusal + (p.root() / c.refused).string() + kLeadsOut);
    EXPECT_EQ(p.outsideState(), before) << "nothing outside touched";
  }
}

TEST(ProjectFiles, WritesReplaceTheFileWholeAndMakeRealFolders) {
  LinkedProject p;
  const std::string root = p.root().string();
  // A hard link shares the file's contents: a rewrite in place would reach the outside copy.
  writeFile(p.root() / "lib/x.kesh", "old");
  fs::create_hard_link(p.root() / "lib/x.kesh", p.outside() / "hard.kesh");
  ASSERT_FALSE(writeProjectFile({root, "lib/x.kesh"}, "new"));
  EXPECT_EQ(readFile(p.root() / "lib/x.kesh"), "new");
  EXPECT_EQ(readFile(p.outside() / "hard.kesh"), "old");
  EXPECT_EQ(modeOf(p.root() / "lib/x.kesh"), 0644u);

  ASSERT_FALSE(makeProjectFolders({root, "a/./b/c"}));
  EXPECT_TRUE(fs::is_directory(p.root() / "a/b/c"));
  EXPECT_EQ(modeOf(p.root() / "a/b"), 0755u);
  writeFile(p.root() / "plain", "x");
  EXPECT_EQ(makeProjectFolders({root, "plain/sub"}), "mkdir " + root + "/plain: Not a directory");

  // The root itself is the user's to choose, a link included.
  fs::create_directory_symlink(p.outside(), p.dir.path() / "via-link");
  EXPECT_FALSE(writeProjectFile({(p.dir.path() / "via-link").string(), "ok.txt"}, "ok"));
  EXPECT_EQ(readFile(p.outside() / "ok.txt"), "ok");
  EXPECT_EQ(std::distance(fs::directory_iterator(p.root() / "lib"), fs::directory_iterator()), 1)
      << "no temporary file left behind";
}

TEST(ProjectFiles, PlaceSplitsAtTheWorkingDirectory) {
  const std::string cwd = fs::current_path().string();
  const struct {
    std::string path, root, relative;
  } cases[] = {
      {"simulation/x.cru", ".", "simulation/x.cru"},
      {cwd + "/lib/a.kesh", ".", "lib/a.kesh"},
      {"sim/../out/x.cru", ".", "out/x.cru"},
      {"../up/x.cru", "../up", "x.cru"},
      {"/elsewhere/docs/x.cru", "/elsewhere/docs", "x.cru"},
  };
  for (const auto& c : cases) {
    ProjectPlace place = projectPlace(c.path);
    EXPECT_EQ(place.root, c.root) << c.path;
    EXPECT_EQ(place.relative, c.relative) << c.path;
  }
}

// A cloned project may carry links: every command that writes into it stops at
// one with an error naming it, and nothing outside changes.
TEST(ProjectWrites, CommandsStopAtALinkInTheProject) {
  struct Case {
    std::vector<std::string> args;
    const char* link;  // below the working folder; leads into the outside folder
    bool toFolder;
    std::string error;  // before the refusal text
  };
  const Case cases[] = {
      {{"install"}, "lib/cyber.kesh", false, ""},
      {{"add", "pid"}, "lib", true, ""},
      {{"add", "cyber"}, "kesh.json", false, ""},
      {{"crumb", "s.kesh"}, "simulation", true, ""},
      {{"crumb", "s.kesh"}, "simulation/s.cru", false, ""},
      {{"crumb", "s.kesh", "-o", "out/deep/x.cru"}, "out", true, ""},
      {{"crumb-open", "s.cru"}, "Documents", true, "copying .cru to Documents: "},
      {{"crumb-open", "s.cru"}, "Documents/s.cru", false, "copying .cru to Documents: "},
      // The orchestrator writes the artifact beside the script, here through src.
      {{"build", "src/target"}, "src", true, ""},
      {{"build", "t.kesh"}, "t.hex", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.link);
    CrumbSandbox box;
    ASSERT_EQ(runCli({"init", "p"}, box.work()).status, 0);
    const fs::path project = box.work() / "p";
    // The outside file is a manifest too, so a linked kesh.json still reads.
    const std::string manifest = R"({"name": "p", "dependencies": {"cyber": "cyber.kesh"}})";
    writeFile(project / "kesh.json", manifest);
    writeFile(project / "s.kesh", "(LOG 1)");
    writeFile(project / "s.cru", "<x/>");
    writeFile(project / "t.kesh", "(LOG 1)");
    const fs::path outside = box.root() / "outside";
    writeFile(outside / "target", manifest);
    fs::remove_all(project / c.link);
    fs::create_directories((project / c.link).parent_path());
    if (c.toFolder) {
      fs::create_directory_symlink(outside, project / c.link);
    } else {
      fs::create_symlink(outside / "target", project / c.link);
    }
    Env env = box.env();
    env.erase("USERPROFILE");  // the Documents copy then lands in the project
    RunResult r = runCli(c.args, project, env);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(errorLine(c.error + kLinkRefusal + c.link + kLeadsOut)), std::string::npos) << r.out;
    EXPECT_EQ(readFile(outside / "target"), manifest);
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1) << "nothing added outside";
  }
}

// The recent-files list lands in the working folder without APPDATA; a link
// there is left alone, and, as any failure of the list, does not stop the open.
TEST(ProjectWrites, RecentListLinkIsLeftAlone) {
  CrumbSandbox box;
  writeFile(box.work() / "s.cru", "<x/>");
  writeFile(box.root() / "outside.txt", "keep me");
  fs::create_symlink(box.root() / "outside.txt", box.work() / "recent.log");
  Env env = box.env();
  env.erase("APPDATA");
  RunResult r = runCli({"crumb-open", "s.cru"}, box.work(), env);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(readFile(box.root() / "outside.txt"), "keep me");
  EXPECT_TRUE(fs::is_symlink(box.work() / "recent.log"));
  EXPECT_TRUE(box.waitForStandIn());
}

}  // namespace
