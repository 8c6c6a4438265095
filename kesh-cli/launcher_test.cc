// Black-box tests of the commands that start the orchestrator, against a
// stand-in orchestrator that records its arguments, folder and input.
#include <gtest/gtest.h>

#include "file_read.h"
#include "testing/keyboard_run.h"
#include "testing/run_cli.h"

using namespace clitest;

namespace {

// Records what it was given into $STANDIN_DIR, writes to both streams, then
// behaves as $STANDIN_MODE says.
const char* kStandIn = R"(#!/bin/sh
d="$STANDIN_DIR"
printf '%s\n' "$0" > "$d/program"
printf '%s\n' "$@" > "$d/args"
pwd > "$d/cwd"
printf 'out-1\n'; printf 'err-1\n' >&2; printf 'out-2\n'
case "$STANDIN_MODE" in
  cat) cat > "$d/stdin" ;;
  echo) cat ;;
  lines)
    while IFS= read -r line; do
      printf '%s\n' "$line" >> "$d/lines"
      printf 'got %s\n' "$line"
      case "$line" in
        exit) [ -z "$STANDIN_STAY" ] && exit 0 ;;
        run\ *) [ -n "$STANDIN_EXIT_ON_RUN" ] && exit "${STANDIN_STATUS:-0}" ;;
      esac
    done ;;
  kill) kill -9 $$ ;;
  flood) head -c 17000000 /dev/zero ;;
esac
exit "${STANDIN_STATUS:-0}"
)";

// build, send, flash, stop and run print this full message. simulate prints the shorter text
// without the hint, as the lookup-order test checks.
const std::string kNotFound = "kesh-orchestrator.exe not found (set KESH_ORCHESTRATOR or build vesk-serial-monitor)";

/// A working folder with a script in it, a stand-in orchestrator and a record folder.
class Bench {
 public:
  Bench() {
    fs::create_directories(work());
    fs::create_directories(record());
    writeFile(standIn(), kStandIn, fs::perms(0755));
    writeFile(work() / "blink.kesh", "(LOG \"hi\")");
  }
  fs::path work() const { return dir_.path() / "work"; }
  fs::path record() const { return dir_.path() / "record"; }
  fs::path standIn() const { return dir_.path() / "tools/orchestrator.sh"; }
  std::string recorded(const char* what) const { return readFile(record() / what); }

  Env env(Env extra = {}) const {
    extra.emplace("KESH_ORCHESTRATOR", standIn().string());
    extra.emplace("STANDIN_DIR", record().string());
    return extra;
  }
  // Runs kesh-cli in the work folder and feeds input on its standard input.
  RunResult run(const std::vector<std::string>& args, Env extra = {}, const std::string& input = "") const {
    return runCli(args, work(), env(std::move(extra)), input);
  }

  /// Waits until the record file holds text, for a child that outlives kesh-cli.
  bool waitForRecord(const char* what, const std::string& text) const {
    // The check gives up after 500 tries 20 ms apart, about ten seconds in all.
    for (int i = 0; i < 500; ++i) {
      if (recorded(what).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  TempDir dir_;
};

std::string lines(std::initializer_list<std::string> items) {
  std::string text;
  for (const auto& item : items) text += item + "\n";
  return text;
}

}  // namespace

TEST(Launcher, OneShotCommandsHandTheChildTheirFlagAndAbsoluteScript) {
  struct Case {
    std::vector<std::string> args;
    std::string manifest;  // empty: none
    std::string childArgs;
    const char* why;
  };
  Bench b;
  const std::string w = b.work().string();
  writeFile(b.work() / "src/main.kesh", "(LOG 1)");
  writeFile(b.work() / "scripts/entry.kesh", "(LOG 2)");
  // "SEND" shows that command names are matched regardless of case. "./src/../blink.kesh" is
  // recorded as the work folder plus "/blink.kesh", so the path is cleaned. Both "Main" and "main"
  // are read from kesh.json, and an empty main falls back to src/main.kesh.
  const Case cases[] = {
      {{"build", "blink.kesh"}, "", lines({"-build", w + "/blink.kesh"}), "relative argument"},
      {{"SEND", "./src/../blink.kesh", "ignored.kesh"}, "", lines({"-send", w + "/blink.kesh"}), "cleaned, rest ignored"},
      {{"flash", w + "/scripts/entry.kesh"}, "", lines({"-flash", w + "/scripts/entry.kesh"}), "absolute argument"},
      {{"build"}, R"({"Main": "scripts/entry.kesh"})", lines({"-build", w + "/scripts/entry.kesh"}), "manifest main"},
      {{"build"}, R"({"main": ""})", lines({"-build", w + "/src/main.kesh"}), "empty main falls back"},
      {{"build"}, "", lines({"-build", w + "/src/main.kesh"}), "no manifest"},
      {{"stop", "blink.kesh", "more"}, "", lines({"-stop"}), "stop takes nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The manifest is removed every round so that one case's kesh.json cannot decide the next
    // case's script.
    fs::remove(b.work() / "kesh.json");
    if (!c.manifest.empty()) writeFile(b.work() / "kesh.json", c.manifest);
    RunResult r = b.run(c.args, {{"STANDIN_MODE", "cat"}}, "typed at the terminal\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(b.recorded("args"), c.childArgs);
    EXPECT_EQ(b.recorded("cwd"), w + "\n");
    EXPECT_EQ(b.recorded("stdin"), "typed at the terminal\n") << "the child shares the terminal";
    EXPECT_EQ(r.out, "out-1\nout-2\n");
    EXPECT_EQ(r.err, "err-1\n");
  }
}

TEST(Launcher, FailuresBecomeOneErrorLine) {
  struct Case {
    std::vector<std::string> args;
    Env env;
    std::string error;
  };
  Bench b;
  fs::create_directories(b.work() / "folder.kesh");
  // A folder named like a script counts as not found. A child killed by signal 9 reports "signal:
  // Killed". A launcher path that does not exist produces a "fork/exec" message.
  const Case cases[] = {
      {{"build", "missing.kesh"}, {}, "script not found: missing.kesh"},
      {{"simulate", "folder.kesh"}, {}, "script not found: folder.kesh"},
      {{"run", "missing.kesh"}, {}, "script not found: missing.kesh"},
      {{"send"}, {}, "no script specified and src/main.kesh does not exist"},
      {{"build", "blink.kesh"}, {{"STANDIN_STATUS", "3"}}, "exit status 3"},
      {{"stop"}, {{"STANDIN_STATUS", "1"}}, "exit status 1"},
      {{"flash", "blink.kesh"}, {{"STANDIN_MODE", "kill"}}, "signal: Killed"},
      {{"build", "blink.kesh"}, {{"KESH_ORCHESTRATOR", "/nonexistent/orch"}},
       "fork/exec /nonexistent/orch: No such file or directory"},
  };
  for (const auto& c : cases) {
    RunResult r = b.run(c.args, c.env);
    EXPECT_EQ(r.status, 1) << c.error;
    // The comparison starts at the first red escape code if there is one, skipping anything
    // printed before the error line.
    EXPECT_EQ(r.out.substr(r.out.find("\x1b[38;5;196m") == std::string::npos ? 0 : r.out.find("\x1b[38;5;196m")),
              errorLine(c.error));
  }
  // A manifest main that does not exist is named in the message instead of src/main.kesh.
  writeFile(b.work() / "kesh.json", R"({"main": "x/y.kesh"})");
  EXPECT_EQ(b.run({"build"}).out, errorLine("no script specified and x/y.kesh does not exist"));
}

TEST(Launcher, OrchestratorLookupOrder) {
  // kesh-cli copied to <root>/a/b/bin, so every candidate folder is ours.
  TempDir root;
  // kesh-cli sits two levels below "a", so the one-up and two-up candidates land in a/b and a.
  const fs::path bin = root.path() / "a/b/bin";
  fs::create_directories(bin);
  fs::copy_file(KESH_CLI_PATH, bin / "kesh-cli");
  const fs::path work = root.path() / "work";
  fs::create_directories(work / "record");
  writeFile(work / "s.kesh", "(LOG 1)");
  const fs::path candidates[] = {
      bin / "kesh-orchestrator.exe",
      root.path() / "a/b/vesk-serial-monitor/kesh-orchestrator.exe",
      root.path() / "a/vesk-serial-monitor/kesh-orchestrator.exe",
      work / "vesk-serial-monitor/kesh-orchestrator.exe",
  };
  const std::string expectedProgram[] = {
      candidates[0].string(), candidates[1].string(), candidates[2].string(),
      "vesk-serial-monitor/kesh-orchestrator.exe",  // under the working folder: relative
  };
  for (const auto& c : candidates) writeFile(c, kStandIn, fs::perms(0755));
  fs::create_directories(root.path() / "a/b/kesh-orchestrator.exe");  // a folder is never taken
  const Env env = {{"STANDIN_DIR", (work / "record").string()}};
  // Each round deletes the candidate just found, so the next run must fall through to the next one
  // in order.
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    RunResult r = runProgram((bin / "kesh-cli").string(), {"stop"}, work, env);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(readFile(work / "record/program"), expectedProgram[i] + "\n");
    fs::remove(candidates[i]);
  }
  RunResult stop = runProgram((bin / "kesh-cli").string(), {"stop"}, work, env);
  EXPECT_EQ(stop.out, errorLine(kNotFound));
  RunResult missingScript = runProgram((bin / "kesh-cli").string(), {"build", "nope.kesh"}, work, env);
  // A missing script is reported before the missing orchestrator, because the script is resolved
  // first.
  EXPECT_EQ(missingScript.out, errorLine("script not found: nope.kesh")) << "the script is resolved first";
  RunResult simulate = runProgram((bin / "kesh-cli").string(), {"simulate", "s.kesh"}, work, env);
  EXPECT_EQ(simulate.out, errorLine("kesh-orchestrator.exe not found"));
  RunResult run = runProgram((bin / "kesh-cli").string(), {"run", "s.kesh"}, work, env);
  EXPECT_EQ(run.out, errorLine(kNotFound));
}

TEST(Launcher, BuiltCliFindsBuiltOrchestratorWithoutEnvironment) {
  // In the build tree the orchestrator sits one folder above kesh-cli's folder, in
  // vesk-serial-monitor, which is the second candidate. So runCli, with no KESH_ORCHESTRATOR set,
  // finds it.
  ASSERT_EQ(fs::path(KESH_CLI_PATH).parent_path().parent_path() / "vesk-serial-monitor/kesh-orchestrator.exe",
            fs::path(KESH_ORCHESTRATOR_PATH));
  TempDir dir;
  writeFile(dir.path() / "s.kesh", "(LOG \"hi\")");
  RunResult r = runCli({"simulate", "s.kesh"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("not found"), std::string::npos) << r.out;
}

TEST(Launcher, SimulatePipesTheScriptAndPrintsMergedOutputAfterwards) {
  Bench b;
  // The child exits 5, the command exits 1, and the error line follows the child's output.
  RunResult r = b.run({"simulate", "blink.kesh"}, {{"STANDIN_MODE", "cat"}, {"STANDIN_STATUS", "5"}});
  EXPECT_EQ(r.status, 1) << "a failed child fails the command";
  EXPECT_EQ(b.recorded("args"), lines({"-ipc", "-port", "none"}));
  // The child's input is the script, a newline, the end marker and a newline.
  EXPECT_EQ(b.recorded("stdin"), "(LOG \"hi\")\n__KESH_END__\n");
  // stderr is merged into the captured output in the order it was written, and nothing reaches
  // r.err.
  EXPECT_EQ(r.out, "out-1\nerr-1\nout-2\n" + errorLine("exit status 5")) << "standard error merged in order";
  EXPECT_EQ(r.err, "");

  // A script far larger than a pipe holds (and within the bound on script files),
  // echoed back while it is being written.
  std::string big;
  while (big.size() < kMaxScriptFileBytes / 2) big += "(LOG \"" + std::to_string(big.size()) + "\")\n";
  writeFile(b.work() / "big.kesh", big);
  RunResult echoed = b.run({"simulate", "big.kesh"}, {{"STANDIN_MODE", "echo"}});
  EXPECT_EQ(echoed.status, 0);
  EXPECT_EQ(echoed.out, "out-1\nerr-1\nout-2\n" + big + "\n__KESH_END__\n");
}

TEST(Launcher, SimulateKeepsABoundedCapture) {
  Bench b;
  RunResult r = b.run({"simulate", "blink.kesh"}, {{"STANDIN_MODE", "flood"}});
  EXPECT_EQ(r.status, 0);
  // Eighteen bytes come from out-1, err-1 and out-2, plus 17,000,000 zero bytes. With 16,777,216
  // kept, the notice reports 222,802 dropped bytes.
  const size_t limit = 16 * 1024 * 1024, written = 18 + 17000000;
  const std::string notice =
      "\x1b[38;5;226m[--] " + std::to_string(written - limit) + " further bytes of output were dropped\x1b[0m\n";
  // The output must be exactly the kept bytes followed by the yellow (colour 226) notice.
  ASSERT_EQ(r.out.size(), limit + notice.size());
  EXPECT_EQ(r.out.substr(limit), notice);
}

TEST(Launcher, RunWritesTheRunLineLaterAndReportsAFailedMonitor) {
  Bench b;
  const std::string start = "\x1b[38;5;51m[*] Starting monitor on auto @ 9600 baud...\n\x1b[0m";
  const std::string exited = "\x1b[38;5;226mMonitor exited.\x1b[0m\n";
  // Status 1 must add "Monitor exited." and the error line; status 0 must add neither.
  for (const char* status : {"1", "0"}) {
    SCOPED_TRACE(status);
    fs::remove(b.record() / "lines");
    RunResult r = b.run({"run", "blink.kesh"},
                        {{"STANDIN_MODE", "lines"}, {"STANDIN_EXIT_ON_RUN", "1"}, {"STANDIN_STATUS", status}});
    EXPECT_EQ(r.status, std::string(status) == "0" ? 0 : 1);
    // The run line is written only after a delay of about 900 ms, so the command cannot end
    // sooner.
    EXPECT_GE(r.elapsed, std::chrono::milliseconds(900));
    EXPECT_EQ(b.recorded("args"), lines({"-port", "auto", "-baud", "9600"}));
    const std::string runLine = "run " + (b.work() / "blink.kesh").string();
    // The keyboard input is empty, so the keyboard relay ends at once and only the run line
    // reaches the monitor. STANDIN_EXIT_ON_RUN makes the monitor exit on that line.
    EXPECT_EQ(b.recorded("lines"), runLine + "\n") << "keyboard input ended: nothing else sent";
    std::string expected = start + "out-1\nout-2\ngot " + runLine + "\n";
    if (std::string(status) != "0") expected += exited + errorLine("exit status 1");
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "err-1\n");
  }
}

TEST(Launcher, RunRelaysTrimmedKeyboardLinesUntilQuit) {
  Bench b;
  // The monitor stays after "exit", so kesh-cli must end by itself; the stand-in
  // then sees the end of its input.
  RunResult r = b.run({"run", "blink.kesh"},
                      {{"STANDIN_MODE", "lines"}, {"STANDIN_STAY", "1"}, {"KESH_PORT", "none"}, {"KESH_BAUD", "115200"}},
                      "  (LOG 1)  \r\n\n  Quit \nafter quit\n");
  // Each typed line is trimmed, so "  (LOG 1)  \r" arrives as "(LOG 1)", and the blank line is
  // relayed as an empty line. "  Quit " matches case-insensitively: it sends "exit" and ends
  // kesh-cli after the grace period, so "after quit" is never sent.
  EXPECT_EQ(r.status, 0);
  EXPECT_GE(r.elapsed, std::chrono::milliseconds(300));
  EXPECT_EQ(r.out.rfind("\x1b[38;5;51m[*] Starting monitor on none @ 115200 baud...\n\x1b[0m", 0), 0u);
  EXPECT_EQ(b.recorded("args"), lines({"-port", "none", "-baud", "115200"}));
  ASSERT_TRUE(b.waitForRecord("lines", "exit\n"));
  std::string typed = b.recorded("lines");
  size_t runLine = typed.find("run ");  // the delayed run line may come first on a slow machine
  // The delayed run line is removed wherever it landed, so only the typed lines are compared.
  if (runLine != std::string::npos) typed.erase(runLine, typed.find('\n', runLine) + 1 - runLine);
  EXPECT_EQ(typed, lines({"(LOG 1)", "", "exit"}));
}

// At a keyboard, whose input never ends: one typed line over the bound is
// dropped whole with one red line, and the lines after it, quit included, are
// relayed.
TEST(Launcher, RunDropsAnOverlongTypedLineAndRelaysOn) {
  Bench b;
  // 70,000 bytes exceed the 65,536-byte bound. runCliAtKeyboard keeps the input open, as a real
  // keyboard would.
  RunResult r = runCliAtKeyboard({"run", "blink.kesh"}, b.work(),
                                 b.env({{"STANDIN_MODE", "lines"}, {"STANDIN_STAY", "1"}}),
                                 std::string(70000, 'x') + "\r\n  (LOG 1)\nquit\n", std::chrono::seconds(60));
  EXPECT_EQ(r.status, 0) << "ended by quit";
  ASSERT_TRUE(b.waitForRecord("lines", "exit\n"));
  std::string typed = b.recorded("lines");
  size_t runLine = typed.find("run ");  // the delayed run line may come first on a slow machine
  if (runLine != std::string::npos) typed.erase(runLine, typed.find('\n', runLine) + 1 - runLine);
  EXPECT_EQ(typed, lines({"(LOG 1)", "exit"}));
  const std::string dropped =
      "\x1b[38;5;196m[!] Typed line longer than 65536 bytes dropped; it was not sent to the monitor.\x1b[0m\n";
  ASSERT_NE(r.out.find(dropped), std::string::npos) << r.out;
  // find and rfind agree only when the red line appears exactly once.
  EXPECT_EQ(r.out.find(dropped), r.out.rfind(dropped)) << "one red line";
}

// send, flash and run put the path into one line for the console monitor; a line
// break there would let the file name inject a line of its own.
TEST(Launcher, PathWithALineBreakIsNeverSentAsALine) {
  Bench b;
  // One name holds a newline and the other a carriage return, each followed by text that would
  // look like a second run line.
  for (const char* name : {"x.kesh\nrun (LOG INJECTED)", "x.kesh\rrun (LOG INJECTED)"}) {
    writeFile(b.work() / name, "(LOG 1)");
    const std::string path = (b.work() / name).string();
    // The error shows the path quoted, with the break written as an escaped \n or \r.
    const std::string shown = std::string(name).find('\n') != std::string::npos ? "\\nrun (LOG INJECTED)\""
                                                                                   : "\\rrun (LOG INJECTED)\"";
    for (const char* command : {"send", "flash", "run"}) {
      SCOPED_TRACE(command);
      fs::remove(b.record() / "args");
      RunResult r = b.run({command, name}, {{"STANDIN_MODE", "lines"}, {"STANDIN_EXIT_ON_RUN", "1"}});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, errorLine("script path \"" + b.work().string() + "/x.kesh" + shown +
                                 " holds a line break, which a console monitor line cannot carry"));
      EXPECT_FALSE(fs::exists(b.record() / "args")) << "no child started";
    }
    // build passes the path as one argument, never as a line: nothing to refuse.
    RunResult built = b.run({"build", name});
    EXPECT_EQ(built.status, 0) << built.out;
    EXPECT_EQ(b.recorded("args"), "-build\n" + path + "\n");
  }
}
