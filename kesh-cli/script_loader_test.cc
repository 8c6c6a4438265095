// Tests of script loading: INCLUDE splicing, the include chain and its errors.
#include "script_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "file_read.h"
#include "translation_test_util.h"

namespace fs = std::filesystem;

namespace {

/// A temporary folder of script files, removed again.
class ScriptFiles : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX in place, so the name has to be a writable array. ASSERT_NE stops
  // the test here when no folder could be made.
  void SetUp() override {
    char name[] = "/tmp/kesh-loader-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root_ = name;
  }
  // std::filesystem::remove_all deletes a symlink without following it, so the loop link made in
  // AnEndlessChainOfNewNamesStops does not lead it back into the folder.
  void TearDown() override { fs::remove_all(root_); }

  // Parent folders are created as needed. The returned absolute path is the form that loadScript's
  // errors quote.
  std::string write(const std::string& rel, const std::string& text) {
    fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    return p.string();
  }
  // Builds the same absolute name without writing anything. It is used for expected error texts
  // and for files that must not exist.
  std::string path(const std::string& rel) const { return (root_ / rel).string(); }

  fs::path root_;
};

/// The forms as text, atoms as written and lists in parentheses.
std::string show(const ExprPtr& e) {
  // Atoms come back exactly as written, quotes included, which is why ParseForms expects "\"t\"".
  if (!e->IsList) return e->Atom;
  std::string out = "(";
  for (size_t i = 0; i < e->List.size(); ++i) out += (i ? " " : "") + show(e->List[i]);
  return out + ")";
}

std::vector<std::string> shown(const LoadedScript& s) {
  std::vector<std::string> out;
  for (const auto& f : s.forms) out.push_back(show(f));
  return out;
}

using Lines = std::vector<std::string>;

// lib/util.kesh names "deep/leaf.kesh", which resolves against lib/, not against main's folder.
// The lowercase include is still spliced but warned about, and the comment in leaf.kesh leaves no
// form.
TEST_F(ScriptFiles, SplicesIncludesRelativeToTheIncludingFile) {
  write("lib/util.kesh", "(SET u 1)\n(include \"deep/leaf.kesh\")\n");
  write("lib/deep/leaf.kesh", "(SET leaf 2) ; comment\n");
  std::string main = write("main.kesh", "(SET a 0)\n(INCLUDE lib/util.kesh)\n(LOG a)\n");
  LoadedScript s = loadScript(main, {});
  ASSERT_FALSE(s.error) << *s.error;
  EXPECT_EQ(shown(s), (Lines{"(SET a 0)", "(SET u 1)", "(SET leaf 2)", "(LOG a)"}));
  EXPECT_EQ(s.warnings, Lines{notUpperCase("include", "INCLUDE")}) << "the interpreter runs no such include";
}

// Each spelling reaches root/x.kesh. The quote loops strip the doubled quotes, and cleanPath turns
// ./sub/../x.kesh into x.kesh lexically, so sub never has to exist.
TEST_F(ScriptFiles, IncludeSpellingsAndRepeatsEachReadTheFileAfresh) {
  write("x.kesh", "(X)");
  std::string main =
      write("main.kesh", "(Include x.kesh) (include \"x.kesh\") (INCLUDE \"\"x.kesh\"\") (INCLUDE ./sub/../x.kesh)");
  LoadedScript s = loadScript(main, {});
  ASSERT_FALSE(s.error) << *s.error;
  EXPECT_EQ(shown(s), (Lines{"(X)", "(X)", "(X)", "(X)"}));
  // Every inclusion reparses the file, so repeated includes yield separate form objects.
  EXPECT_NE(s.forms[0].get(), s.forms[1].get());
  EXPECT_EQ(s.warnings, (Lines{notUpperCase("Include", "INCLUDE"), notUpperCase("include", "INCLUDE")}));
}

// (INCLUDE) has fewer than two elements and stays as it is. The nested INCLUDE inside DO is not
// top-level, so it is never spliced. The unclosed (x is read as (x).
TEST_F(ScriptFiles, NonSplicedFormsStayAsTheyAre) {
  write("x.kesh", "(X)");
  std::string main = write("main.kesh", "(INCLUDE) 42 ) (DO (INCLUDE x.kesh)) (x");
  LoadedScript s = loadScript(main, {});
  ASSERT_FALSE(s.error) << *s.error;
  EXPECT_EQ(shown(s), (Lines{"(INCLUDE)", "42", ")", "(DO (INCLUDE x.kesh))", "(x)"}));
}

TEST_F(ScriptFiles, EmptyAndCommentOnlyFilesLoadAsNoForms) {
  for (std::string text : {"", "; only a comment\n# another\n", "\xEF\xBB\xBF"}) {
    LoadedScript s = loadScript(write("c.kesh", text), {});
    EXPECT_FALSE(s.error);
    EXPECT_TRUE(s.forms.empty());
  }
}

// While a.kesh's forms are walked, a.kesh is on the chain, so the second load is refused. (SET a
// 1) was already appended, yet loadScript clears all forms on error.
TEST_F(ScriptFiles, SelfIncludeIsACycleWrappedOnce) {
  std::string main = write("a.kesh", "(SET a 1) (INCLUDE a.kesh)");
  LoadedScript s = loadScript(main, {});
  ASSERT_TRUE(s.error);
  std::string resolved = path("a.kesh");
  EXPECT_EQ(*s.error, "INCLUDE " + resolved + ": INCLUDE cycle detected at " + resolved);
  EXPECT_TRUE(s.forms.empty());
}

TEST_F(ScriptFiles, TwoFileCycleThroughAnUncleanPathIsWrappedPerLevel) {
  std::string a = write("a.kesh", "(INCLUDE sub/b.kesh)");
  write("sub/b.kesh", "(INCLUDE ..//sub/../a.kesh)");
  // The main path itself is unclean: the cycle is still found on cleaned texts.
  std::string mainPath = root_.string() + "/./a.kesh";
  LoadedScript s = loadScript(mainPath, {});
  ASSERT_TRUE(s.error);
  std::string b = path("sub/b.kesh");
  EXPECT_EQ(*s.error, "INCLUDE " + b + ": INCLUDE " + a + ": INCLUDE cycle detected at " + a);
}

// Each include is popped off the chain when it returns, so common.kesh is gone from it before b2
// reaches it.
TEST_F(ScriptFiles, SiblingsIncludingOneFileAreNoCycle) {
  write("common.kesh", "(C)");
  write("b1.kesh", "(INCLUDE common.kesh)");
  write("b2.kesh", "(INCLUDE common.kesh)");
  LoadedScript s = loadScript(write("main.kesh", "(INCLUDE b1.kesh) (INCLUDE b2.kesh)"), {});
  ASSERT_FALSE(s.error) << *s.error;
  EXPECT_EQ(shown(s), (Lines{"(C)", "(C)"}));
}

// mid's level wraps the read error of missing.kesh, and main's level wraps that in turn. A failing
// top file is returned bare.
TEST_F(ScriptFiles, ReadErrorsAreWrappedByEveryLevel) {
  write("mid.kesh", "(INCLUDE missing.kesh)");
  LoadedScript s = loadScript(write("main.kesh", "(A) (INCLUDE mid.kesh)"), {});
  ASSERT_TRUE(s.error);
  std::string prefix = "INCLUDE " + path("mid.kesh") + ": INCLUDE " + path("missing.kesh") + ": ";
  EXPECT_EQ(s.error->substr(0, prefix.size()), prefix);
  EXPECT_GT(s.error->size(), prefix.size()) << "the file system's error follows";
  EXPECT_TRUE(s.forms.empty());

  LoadedScript direct = loadScript(path("nothing-here.kesh"), {});
  ASSERT_TRUE(direct.error);
  EXPECT_EQ(direct.error->find("INCLUDE"), std::string::npos) << "not wrapped at the reading level";
}

// A project's entry script in src names its library as "lib/…", the path the
// interpreter resolves against the working folder, the project's root.
TEST_F(ScriptFiles, IncludeNotBesideTheFileIsLookedForInTheWorkingFolder) {
  write("lib/cyber.kesh", "(SET c 1)\n(INCLUDE \"lib/pid.kesh\")\n");
  write("lib/pid.kesh", "(SET p 2)");
  write("src/near.kesh", "(SET near 3)");
  write("near.kesh", "(SET root 4)");
  std::string main = write("src/main.kesh", "(INCLUDE \"lib/cyber.kesh\")\n(INCLUDE near.kesh)\n");
  std::string lost = write("src/lost.kesh", "(INCLUDE nowhere.kesh)");
  // The working folder is changed so that the fallback finds root/lib/pid.kesh. It is restored
  // before any ASSERT, so an early return cannot leave it changed.
  fs::path before = fs::current_path();
  fs::current_path(root_);
  LoadedScript s = loadScript(main, {});
  LoadedScript missing = loadScript(lost, {});
  // A relative top path works too: its folder is "src", taken relative to the working folder.
  LoadedScript relative = loadScript("src/main.kesh", {});
  fs::current_path(before);

  ASSERT_FALSE(s.error) << *s.error;
  EXPECT_EQ(shown(s), (Lines{"(SET c 1)", "(SET p 2)", "(SET near 3)"})) << "beside the file comes first";
  ASSERT_FALSE(relative.error) << *relative.error;
  EXPECT_EQ(shown(relative), shown(s));
  ASSERT_TRUE(missing.error);
  // nowhere.kesh is found neither beside the file nor in the working folder. The beside path is
  // therefore returned, and its open error names it.
  EXPECT_EQ(missing.error->rfind("INCLUDE " + path("src/nowhere.kesh") + ": open ", 0), 0u) << *missing.error;
}

// A FIFO with no writer would block a read, so it must be refused before reading. A folder gets
// past open and fails only at read.
TEST_F(ScriptFiles, PipesDevicesAndOversizedFilesAreRefusedUnread) {
  ASSERT_EQ(mkfifo(path("pipe.kesh").c_str(), 0600), 0);  // no writer: reading it would block
  write("huge.kesh", std::string(kMaxScriptFileBytes + 1, ' '));
  const struct {
    std::string script, error;
  } cases[] = {
      {path("pipe.kesh"), "open " + path("pipe.kesh") + ": not a regular file"},
      {"/dev/zero", "open /dev/zero: not a regular file"},
      {path("huge.kesh"), "read " + path("huge.kesh") + ": larger than the limit of 1048576 bytes"},
      {root_.string(), "read " + root_.string() + ": Is a directory"},
  };
  for (const auto& c : cases) {
    LoadedScript s = loadScript(c.script, {});
    ASSERT_TRUE(s.error) << c.script;
    EXPECT_EQ(*s.error, c.error);
  }
  // An included pipe's error is wrapped once, by the including level.
  LoadedScript included = loadScript(write("main.kesh", "(INCLUDE pipe.kesh)"), {});
  ASSERT_TRUE(included.error);
  EXPECT_EQ(*included.error, "INCLUDE " + path("pipe.kesh") + ": open " + path("pipe.kesh") + ": not a regular file");
}

// An empty name, or a list argument (read as empty), resolves to the including file's folder.
// Reading that folder then fails.
TEST_F(ScriptFiles, EmptyOrListArgumentNamesTheIncludingFolder) {
  for (std::string text : {"(INCLUDE \"\")", "(INCLUDE (x))"}) {
    LoadedScript s = loadScript(write("main.kesh", text), {});
    ASSERT_TRUE(s.error) << text;
    EXPECT_EQ(s.error->rfind("INCLUDE " + root_.string() + ": ", 0), 0u) << *s.error;
  }
}

// Each round reaches the same file as loop/loop/…/main.kesh. The cleaned texts all differ, so only
// the 64-file depth limit ends it.
TEST_F(ScriptFiles, AnEndlessChainOfNewNamesStops) {
  // A folder link makes every round a longer name of the same file.
  fs::create_directory_symlink(root_, root_ / "loop");
  std::string main = write("main.kesh", "(INCLUDE loop/main.kesh)");
  LoadedScript s = loadScript(main, {});
  ASSERT_TRUE(s.error);
  EXPECT_TRUE(s.forms.empty());

  // Sixty-four stack entries already fill the chain to kMaxIncludeDepth. main itself is therefore
  // refused at the top level, with no wrapper.
  std::vector<std::string> longChain;
  for (int i = 0; i < 64; ++i) longChain.push_back(path("f" + std::to_string(i) + ".kesh"));
  LoadedScript deep = loadScript(main, longChain);
  ASSERT_TRUE(deep.error);
  EXPECT_EQ(*deep.error, "INCLUDE chain deeper than 64 files at " + main);
}

// The bound counts every inclusion again, and names the file read when the
// total crossed it; each level above wraps that error once.
TEST_F(ScriptFiles, ExpandedTextIsBoundedInTotal) {
  // Four inclusions of a file just under a quarter of the bound (and under the
  // bound on one file) stay inside it; a fifth crosses it.
  std::string big = write("lib/big.kesh", "(LOG 1)" + std::string(kMaxExpandedScriptBytes / 4 - 100, ' '));
  // Traced numbers: big.kesh is 7 + 1048576 − 100 = 1048483 bytes. Four copies total 4193932, and
  // four.kesh adds 88, for 4194020, under 4194304. five.kesh adds 41 more, and a fifth big crosses
  // the bound.
  std::string four = write("four.kesh", "(INCLUDE lib/big.kesh)(INCLUDE lib/big.kesh)(INCLUDE lib/big.kesh)"
                                        "(INCLUDE lib/big.kesh)");
  EXPECT_FALSE(loadScript(four, {}).error) << "just under the bound";
  std::string five = write("five.kesh", "(INCLUDE four.kesh)(INCLUDE lib/big.kesh)");
  LoadedScript s = loadScript(five, {});
  ASSERT_TRUE(s.error);
  EXPECT_TRUE(s.forms.empty());
  EXPECT_EQ(*s.error, "INCLUDE " + big + ": INCLUDE expansion larger than 4194304 bytes at " + big);

  // Each file includes the next one twice, doubling the text per level: the
  // bound ends it long before its 2^40 inclusions.
  const int levels = 40;
  // Depth-first reading follows f0, f1, f2 … before any sibling. The expected prefix therefore
  // fixes only the first two wrappers, not which fN crossed the bound.
  for (int i = 0; i < levels; ++i) {
    std::string next = "f" + std::to_string(i + 1) + ".kesh";
    write("f" + std::to_string(i) + ".kesh", "(LOG 1)" + std::string(1000, ' ') + "(INCLUDE " + next +
                                                 ")(INCLUDE " + next + ")");
  }
  write("f" + std::to_string(levels) + ".kesh", "(LOG 1)" + std::string(1000, ' '));
  LoadedScript doubling = loadScript(path("f0.kesh"), {});
  ASSERT_TRUE(doubling.error);
  EXPECT_EQ(doubling.error->rfind("INCLUDE " + path("f1.kesh") + ": INCLUDE " + path("f2.kesh") + ": ", 0), 0u);
  EXPECT_NE(doubling.error->find("INCLUDE expansion larger than 4194304 bytes at " + root_.string() + "/f"),
            std::string::npos);
}

// ".." survives only on a relative path with nothing left to cancel, and is dropped at the root.
// Empty input gives ".".
TEST(CleanPath, Table) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a//b", "a/b"},     {"a/./b/", "a/b"},   {"a/../b", "b"},   {"../a", "../a"},     {"a/../..", ".."},
      {"/../a", "/a"},     {"", "."},           {"./", "."},       {"/", "/"},           {"x/y/../../z", "z"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanPath(c.in), c.out) << c.in;
}

// The stray ")" comes back as its own form, and the comment inside (B …) is skipped up to the line
// end. The warnings passed in come out untouched.
TEST(ParseForms, ReadsFormAfterFormAndPassesWarningsThrough) {
  LoadedScript s = parseForms("(A 1) ) (B ; (C)\n 2) \"t\"", {"kept"});
  EXPECT_EQ(shown(s), (Lines{"(A 1)", ")", "(B 2)", "\"t\""}));
  EXPECT_EQ(s.warnings, Lines{"kept"});
  EXPECT_FALSE(s.error);
}

}  // namespace
