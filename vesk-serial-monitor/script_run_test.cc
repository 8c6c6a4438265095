// Tests of script runs: the DO wrapper, text preparation in runLISP, file runs
// and INCLUDE.
#include "script_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "ansi.h"
#include "state.h"
#include "testing/program_process.h"
#include "testing/script_harness.h"

namespace {

namespace fs = std::filesystem;

TEST(RunLisp, WrapperAndTextPreparation) {
  const std::string kStray = "  [!] Skipped 1 stray ')' with no list open; the forms after it run.\n";
  const std::string kUnclosedList = "  [!] 1 list(s) never closed: each ends at the end of the script.\n";
  // These expectations carry no colour codes, unlike r.raw below. In the ';' case, the cut leaves
  // "(LOG \"a ", so the open quote takes in the separator and the wrapper's ")".
  const struct {
    const char* why;
    std::string script;
    std::string console;
    std::string value;
  } cases[] = {
      {"a surplus ')' is skipped with a word, and the rest runs", "(LOG 1)) (LOG 2)",
       kStray + "  [LOG] 1 \n  [LOG] 2 \n", "<nil>"},
      {"an unclosed list still runs, with a word", "(LOG 1", kUnclosedList + "  [LOG] 1 \n", "<nil>"},
      {"a leading ')' is skipped too", ") (LOG 1)", kStray + "  [LOG] 1 \n", "<nil>"},
      {"empty script", "", "", "<nil>"},
      {"only comments", "; note\n# more\n", "", "<nil>"},
      {"the value of the last form", "(SET x 2)\n(+ x 1)", "", "3"},
      {"a comment after a form", "(LOG 1) ; note", "  [LOG] 1 \n", "<nil>"},
      {"';' cuts inside quotes too, leaving the quote open", "(LOG \"a;b\")",
       "  [!] A string is never closed: it takes in the rest of the script.\n  [LOG] \"a ) \n", "<nil>"},
      {"byte-order mark", "\xEF\xBB\xBF(LOG 1)", "  [LOG] 1 \n", "<nil>"},
      {"CRLF lines", "(LOG 1)\r\n(LOG 2)\r\n", "  [LOG] 1 \n  [LOG] 2 \n", "<nil>"},
  };
  // Each case runs in a harness of its own.
  for (const auto& c : cases) {
    ScriptHarness harness;
    ScriptResult r = harness.run(c.script);
    EXPECT_EQ(r.console, c.console) << c.why;
    EXPECT_EQ(describe(r.value), c.value) << c.why;
  }
}

// A halt ends the run going on another thread for good, although the flag is
// cleared at once for a new run, which then runs.
TEST(RunLisp, AHaltEndsTheRunsGoingThenAndNotTheNextOnes) {
  ScriptHarness h;
  std::promise<Value> looped;
  std::future<Value> loopValue = looped.get_future();
  std::thread loop([&] {
    // The WHILE never ends on its own; only a halt stops it. The promise carries runLISP's value
    // back to the test thread.
    looped.set_value(runLISP("(DO (SET started 1) (WHILE 1 (SET passes (+ passes 1)) (DELAY 10)) (SET after 1) 7)"));
  });
  // The wait returns only once the loop thread has set started, so the halt below comes after that
  // run took its haltStart.
  ASSERT_EQ(intOf(h.run("(AWAIT (== started 1) 30000)").value), 1);
  stopExecution.raise();
  // runHalted compares the word with the run's haltStart. Clearing does not restore the word the
  // loop started under, so the loop still counts as halted.
  stopExecution.clear();
  // This run takes a fresh haltStart through RunScope, so it runs to its end.
  EXPECT_EQ(intOf(h.run("(+ 1 2)").value), 3) << "a run started after the halt runs";
  ASSERT_EQ(loopValue.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the halted loop runs on";
  loop.join();
  EXPECT_TRUE(loopValue.get().isEmpty());
  // after was never set, so it reads back as its own name.
  EXPECT_EQ(describe(h.run("after").value), "\"after\"") << "nothing after the loop ran";
}

// The "(DO ...)" wrapper head is looked up like any symbol. Once DO is bound to 5, every run fails
// on the head 5.
TEST(RunLisp, TheWrapperHeadIsEvaluatedLikeAnyHead) {
  ScriptHarness harness;
  harness.run("(SET DO 5)");
  EXPECT_EQ(harness.run("(LOG 1)").console, "  [!] Unknown Symbol: 5\n");
}

/// A scratch folder, made the working directory for the test's lifetime.
class ScriptFiles : public ::testing::Test {
 protected:
  // The folder name carries the process id. It becomes the working directory because runScriptFile
  // resolves relative paths against it.
  void SetUp() override {
    previous_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("kesh_script_run_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  // The old working directory comes back before the folder is removed.
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  // Binary mode writes the text byte for byte, so line ends reach the reader unchanged.
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }

  fs::path previous_, dir_;
  ScriptHarness harness_;
};

// Magenta frames executeFile's start and end lines; red marks refusals and faults.
const std::string kMagenta = colour(201), kRed = colour(196);

TEST_F(ScriptFiles, ExecuteFileFramesTheRun) {
  write("blink.kesh", "(LOG on)\n");
  executeFile("blink.kesh");
  // The script's own LOG line, in colour 46, sits between the magenta start line and the
  // completion line.
  EXPECT_EQ(harness_.takeConsole(), kMagenta + "\n[COMPILER] Initiating AST parse of blink.kesh..." + kReset + "\n" +
                                        colour(46) + "  [LOG] on " + kReset + "\n" + kMagenta +
                                        "\n[SYS] Execution sequence complete.\n" + kReset + "\n");
}

TEST_F(ScriptFiles, ExecuteFileRefusesWhatItCannotRead) {
  fs::create_directory(dir_ / "folder");
  // A missing path comes back as CannotRead and a folder as NotRegularFile. refusalOf maps both to
  // the same "File access denied." line, and no completion line follows.
  for (const char* path : {"missing.kesh", "folder"}) {
    executeFile(path);
    EXPECT_EQ(harness_.takeConsole(), kMagenta + "\n[COMPILER] Initiating AST parse of " + path + "..." + kReset +
                                          "\n" + kRed + "[!] File access denied." + kReset + "\n")
        << path;
  }
}

TEST_F(ScriptFiles, IncludeRunsInTheGlobalScope) {
  write("lib.kesh", "(DEFUN lib () 42) (SET libv 3)");
  // INCLUDE runs inside the macro load, yet lib and libv stay bound after load returns. The
  // included file's DEFUN prints its bound line among the others.
  ScriptResult r = harness_.run("(DEFUN load () (INCLUDE \"lib.kesh\")) (LOG (load)) (LOG (lib) libv)");
  EXPECT_EQ(r.raw, colour(28) + "  [AST] Bound macro 'load'.\n" + kReset + kMagenta +
                       "  [SYS] Injecting Library: lib.kesh\n" + kReset + colour(28) + "  [AST] Bound macro 'lib'.\n" +
                       kReset + colour(46) + "  [LOG] 1 " + kReset + "\n" + colour(46) + "  [LOG] 42 3 " + kReset +
                       "\n");
}

// The running macro is replaced in the global scope under its own call: the
// call finishes with the body it began, later calls take the new one.
TEST_F(ScriptFiles, AMacroRedefinedDuringItsOwnCallFinishesWhole) {
  write("redefine.kesh", "(DEFUN f () 2)");
  // The inner call, made while the old body still runs, already finds the new definition.
  ScriptResult r = harness_.run("(DEFUN f () (INCLUDE redefine.kesh) (LOG still (f)) (+ 40 2)) (LOG (f) (f))");
  EXPECT_NE(r.console.find("  [LOG] still 2 \n  [LOG] 42 2 \n"), std::string::npos) << r.console;
}

TEST_F(ScriptFiles, IncludeOfAMissingFileYieldsZero) {
  // A missing library prints an injecting line and a red failure, and INCLUDE yields 0. With no
  // argument at all it yields nil.
  ScriptResult r = harness_.run("(INCLUDE missing.kesh)");
  EXPECT_EQ(r.raw, kMagenta + "  [SYS] Injecting Library: missing.kesh\n" + kReset + kRed +
                       "  [!] Library Load Failed: File not found." + kReset + "\n");
  EXPECT_EQ(describe(r.value), "0");
  EXPECT_EQ(describe(harness_.run("(INCLUDE)").value), "<nil>");
}

TEST_F(ScriptFiles, AFileThatIncludesItselfEndsWithAMessage) {
  write("self.kesh", "(INCLUDE self.kesh)\n(LOG after)");
  // The file includes itself until the nesting bound stops it, so "(LOG after)" never runs.
  // runScriptFile still reports that the file ran, so the completion line prints.
  executeFile("self.kesh");
  std::string console = withoutColours(harness_.takeConsole());
  EXPECT_NE(console.find("[!] Nesting too deep"), std::string::npos);
  EXPECT_EQ(console.find("[LOG] after"), std::string::npos);
  EXPECT_NE(console.find("[SYS] Execution sequence complete."), std::string::npos);
}

// The reader's faults reach the user of the real program, and the forms around
// them run as they are read.
TEST(ScriptRunProgram, ParenthesesAndQuotesLeftOpenOrOverAreReported) {
  const std::string kStray = kRed + "  [!] Skipped 1 stray ')' with no list open; the forms after it run." + kReset +
                             "\n";
  auto unclosed = [](int n) {
    return kRed + "  [!] " + std::to_string(n) + " list(s) never closed: each ends at the end of the script." + kReset +
           "\n";
  };
  const std::string kOpenString =
      kRed + "  [!] A string is never closed: it takes in the rest of the script." + kReset + "\n";
  auto log = [](const std::string& text) { return colour(46) + "  [LOG] " + text + " " + kReset + "\n"; };
  // In the missing ')' case, the outer LOG takes in the next line's form as an argument. "end"
  // prints first, then "3 <nil>". In the stray case, two surplus ')' on each line make one line
  // saying 4.
  const struct {
    const char* why;
    std::string script, shown;
  } cases[] = {
      {"a stray ) no longer ends the run", "(LOG \"start\"))\n(LOG \"end\")", kStray + log("start") + log("end")},
      {"a stray ) before everything", ")\n(LOG 1)", kStray + log("1")},
      {"several strays, one line", "(LOG 1)))\n(LOG 2)))",
       kRed + "  [!] Skipped 4 stray ')' with no list open; the forms after it run." + kReset + "\n" + log("1") +
           log("2")},
      {"a missing ) still swallows what follows, with a word", "(LOG (+ 1 2)\n(LOG \"end\")",
       unclosed(1) + log("end") + log("3 <nil>")},
      {"both faults in one script", "(LOG 1))\n(LOG (+ 2 3)", kStray + unclosed(1) + log("1") + log("5")},
      {"an unclosed string takes in the rest of the file", "(LOG \"open)\n(LOG end)",
       kOpenString + log("\"open) (LOG end)  )")},
      {"well formed: nothing extra", "(LOG \")\" \"(\")\n(LOG 2)", log(") (") + log("2")},
  };
  // The real program runs in -ipc mode with port none. Each script ends with a "__KESH_END__"
  // line, and closing input lets the program exit.
  ProgramProcess ipc({KESH_ORCHESTRATOR_PATH, "-ipc", "-port", "none"});
  for (const auto& c : cases) ipc.writeInput(c.script + "\n__KESH_END__\n");
  ipc.closeInput();
  ASSERT_EQ(ipc.waitExit(std::chrono::seconds(60)), 0);
  std::string text = ipc.output();
  // The first output line is the ready message; each script's output then runs up to an
  // execution_complete line.
  const std::string ready = "{\"type\":\"ready\",\"msg\":\"Connected on none\"}\n";
  ASSERT_TRUE(text.starts_with(ready)) << text;
  text.erase(0, ready.size());
  const std::string complete = "{\"type\":\"execution_complete\"}\n";
  // Outputs are split at each completion line in case order, so a script whose output runs over
  // shows up in the case after it.
  for (const auto& c : cases) {
    size_t end = text.find(complete);
    ASSERT_NE(end, std::string::npos) << c.why;
    EXPECT_EQ(text.substr(0, end), c.shown) << c.why;
    text.erase(0, end + complete.size());
  }
  // Nothing may follow the last script's completion line.
  EXPECT_EQ(text, "");
}

}  // namespace
