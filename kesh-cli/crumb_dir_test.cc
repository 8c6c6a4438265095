// Tests of the CRUMB folder lookup and the file test it shares with other commands.
#include "crumb_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

/// A temporary working folder with KESH_CRUMB_DIR unset; both restored afterwards.
class CrumbDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place and creates the folder; tests then run inside it, so
    // findCRUMBDir's relative install names resolve there.
    std::string tmpl = (fs::temp_directory_path() / "kesh-crumbdir-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
    old_cwd_ = fs::current_path();
    fs::current_path(dir_);
    // The old value is kept so TearDown can restore it after tests that set or unset the variable.
    if (const char* v = std::getenv("KESH_CRUMB_DIR")) saved_env_ = v;
    ::unsetenv("KESH_CRUMB_DIR");
  }
  void TearDown() override {
    // The old working folder is restored before removal, so the folder being removed is no longer
    // the current one.
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
    if (saved_env_) ::setenv("KESH_CRUMB_DIR", saved_env_->c_str(), 1);
  }
  void touch(const fs::path& p) {
    // A bare name has an empty parent path, so "." is used in its place.
    fs::create_directories(p.parent_path().empty() ? "." : p.parent_path());
    std::ofstream(p) << "x";
  }

  fs::path dir_, old_cwd_;
  std::optional<std::string> saved_env_;
};

TEST_F(CrumbDirTest, FileExistsFollowsLinksAndRejectsFolders) {
  touch("file.txt");
  fs::create_directory("folder");
  fs::create_symlink("file.txt", "to-file");
  fs::create_symlink("folder", "to-folder");
  fs::create_symlink("missing", "dangling");
  struct Case {
    const char* path;
    bool want;
  } cases[] = {{"file.txt", true}, {"folder", false},   {"to-file", true}, {"to-folder", false},
               {"dangling", false}, {"missing", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(fileExists(c.path), c.want) << c.path;
}

TEST_F(CrumbDirTest, GivenFolderThenEnvironmentThenInstallFolders) {
  EXPECT_EQ(findCRUMBDir("/no/such/folder"), "/no/such/folder") << "a given folder is not checked";
  EXPECT_EQ(findCRUMBDir(""), "") << "nothing found";

  ::setenv("KESH_CRUMB_DIR", "", 1);
  EXPECT_EQ(findCRUMBDir(""), "") << "an empty variable counts as unset";
  ::setenv("KESH_CRUMB_DIR", "/opt/crumb", 1);
  EXPECT_EQ(findCRUMBDir(""), "/opt/crumb");
  EXPECT_EQ(findCRUMBDir("given"), "given");
  ::unsetenv("KESH_CRUMB_DIR");

  // Off Windows the install folders are relative names with backslashes in them.
  const std::string inner = "I:\\New\\CRUMB.Circuit.Simulator\\CRUMB.Circuit.Simulator\\CRUMB.Circuit.Simulator";
  const std::string outer = "I:\\New\\CRUMB.Circuit.Simulator\\CRUMB.Circuit.Simulator";
  // At first only the inner folder exists, and it holds no executable, so nothing is found yet.
  fs::create_directory(inner);
  EXPECT_EQ(findCRUMBDir(""), "") << "a folder without the executable does not count";
  // Off Windows the two names are separate folders in the working folder; touching the executable
  // creates the outer one.
  touch(fs::path(outer) / "CRUMBWPF.exe");
  EXPECT_EQ(findCRUMBDir(""), outer);
  touch(fs::path(inner) / "CRUMBWPF.exe");
  // Once both folders hold the executable, the inner one wins because it comes first in the list.
  EXPECT_EQ(findCRUMBDir(""), inner) << "the inner folder is tried first";
}

}  // namespace
