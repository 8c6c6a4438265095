// The console monitor as its user meets it: start-up texts, console words, the
// end of standard input, port failures and the interrupt watcher.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "file_read.h"
#include "script_run.h"
#include "testing/device_folder.h"
#include "testing/fake_node.h"
#include "testing/monitor_session.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

const std::string kRed = "\x1b[38;5;196m", kYellow = "\x1b[38;5;226m", kCyan = "\x1b[38;5;51m",
                  kDarkGreen = "\x1b[38;5;28m", kGreen = "\x1b[38;5;46m", kMagenta = "\x1b[38;5;201m",
                  kReset = "\x1b[0m";
const std::string kPrompt(kPromptText);

std::unique_ptr<ProgramProcess> startMonitor(std::vector<std::string> extra = {}) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH, std::move(extra));
  EXPECT_TRUE(monitor) << "no prompt";
  return monitor;
}

TEST(ConsoleMonitorTest, HeadlessSessionShowsBannerAnswersWordsAndEndsOnExit) {
  auto monitor = startMonitor({"-baud", "0x2580"});
  ASSERT_TRUE(monitor);
  const std::string start = monitor->output();
  EXPECT_TRUE(start.starts_with("\x1b[H\x1b[2J\x1b[38;5;46m\x1b[1m\n")) << start;
  EXPECT_NE(start.find("\n     REACTIVE AST ORCHESTRATOR v9.5\n" + kReset + "\n"), std::string::npos);
  EXPECT_TRUE(start.ends_with(kCyan + "[SYS] Secure link established to node at 9600 baud." + kReset + "\n" +
                              kDarkGreen + "Type 'help' for the LISP OS manual. Type 'exit' to sever link." + kReset +
                              "\n" + kPrompt))
      << start;

  monitor->writeInput("help\n\n \t \n");
  ASSERT_TRUE(monitor->waitForOutput(kPrompt, seconds(30), 4));
  EXPECT_EQ(countOf(monitor->output(), "COMPLETE REFERENCE MANUAL"), 1u);

  monitor->writeInput("  exit \r\n");
  EXPECT_EQ(monitor->waitExit(seconds(30)), 0);
  EXPECT_TRUE(monitor->output().ends_with(kPrompt + kYellow + "[SYS] Terminating link." + kReset + "\n"));
  EXPECT_EQ(countOf(monitor->output(), kPrompt), 4u);
}

TEST(ConsoleMonitorTest, PortValuesNoneInAnyCaseRunHeadless) {
  for (const char* none : {"NONE", "None"}) {
    auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH, {"-port", none, "-baud", "115200"});
    ASSERT_TRUE(monitor) << none;
    EXPECT_NE(monitor->output().find("at 115200 baud."), std::string::npos) << none;
    monitor->writeInput("exit\n");
    EXPECT_EQ(monitor->waitExit(seconds(30)), 0) << none;
  }
}

TEST(ConsoleMonitorTest, PortThatDoesNotOpenEndsWithStatusOne) {
  const struct {
    std::vector<std::string> args;
    std::string port;  // the port the failure line names
  } cases[] = {
      {{"-port", "AUTO"}, "AUTO"},
      {{"-port", "/nonexistent/tty-kesh"}, "/nonexistent/tty-kesh"},
      {{}, "COM3"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{KESH_ORCHESTRATOR_PATH};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramProcess monitor(args);
    EXPECT_EQ(monitor.waitExit(seconds(30)), 1) << c.port;
    const std::string text = monitor.output();
    EXPECT_NE(text.find("REACTIVE AST ORCHESTRATOR"), std::string::npos);
    size_t failed = text.find(kRed + "[!] UPLINK FAILED: " + c.port + ": ");
    ASSERT_NE(failed, std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(kReset + "\n")) << c.port;
    EXPECT_EQ(text.find("Secure link"), std::string::npos) << c.port;
  }
}

// "auto" takes the first USB serial device that kesh-cli's port picker lists,
// never an on-board UART; with none it fails as an unopened port does.
TEST(ConsoleMonitorTest, AutoTakesOnlyAUsbSerialDevice) {
  const std::string scanning = kDarkGreen + "[*] Scanning hardware telemetry interfaces... " + kReset;
  DeviceFolder dev;
  dev.addFile("ttyS0");
  ProgramProcess none({KESH_ORCHESTRATOR_PATH, "-port", "auto"});
  EXPECT_EQ(none.waitExit(seconds(30)), 1);
  EXPECT_TRUE(none.output().ends_with(
      scanning + "\n" + kRed + "[!] NO TARGETS FOUND. ABORTING." + kReset + "\n" + kRed +
      "[!] UPLINK FAILED: -port auto found no USB serial device (ttyACM*, ttyUSB*, cu.usb*); name the port with "
      "-port." +
      kReset + "\n"))
      << none.output();

  FakeNode node;
  dev.addLink("ttyUSB0", node.path());
  dev.addFile("ttyUSB1");
  ProgramProcess board({KESH_ORCHESTRATOR_PATH, "-port", "auto"});
  ASSERT_TRUE(board.waitForOutput(kPrompt, seconds(30))) << board.output();
  EXPECT_NE(board.output().find(scanning + kGreen + "LOCK ACQUIRED: " + (dev.path() / "ttyUSB0").string() + kReset +
                                "\n"),
            std::string::npos)
      << board.output();
  board.writeInput("exit\n");
  EXPECT_EQ(board.waitExit(seconds(30)), 0);
}

// A monitor whose standard input ends (a closed pipe, /dev/null, Ctrl-D) says
// so once and goes quiet, and serves its control port until a signal ends it.
TEST(ConsoleMonitorTest, EndOfInputIsSaidOnceAndTheControlPortServesOn) {
  const std::string ended =
      kYellow + "\n[SYS] Console input ended. Serving the node and control port until a signal ends the monitor." +
      kReset + "\n";
  auto monitor = startMonitor();
  ASSERT_TRUE(monitor);
  monitor->closeInput();
  ASSERT_TRUE(monitor->waitForOutput(ended, seconds(30)));
  EXPECT_TRUE(monitor->output().ends_with(kPrompt + ended)) << "one prompt, then the notice";
  // Quiet: no prompt comes back on its own.
  EXPECT_FALSE(monitor->waitForOutput(kPrompt, milliseconds(1500), 2));
  EXPECT_FALSE(monitor->waitExit(milliseconds(0)));

  ControlConnection conn;
  ASSERT_TRUE(conn.connected());
  conn.send("run (LOG served)\n");
  EXPECT_TRUE(monitor->waitForOutput(kGreen + "  [LOG] served " + kReset + "\n", seconds(30)));
  EXPECT_EQ(countOf(monitor->output(), ended), 1u);

  monitor->signal(SIGINT);
  ASSERT_TRUE(monitor->waitForOutput("KEYBOARD INTERRUPT", seconds(30)));
  monitor->signal(SIGINT);
  EXPECT_EQ(monitor->waitExit(seconds(30)), 0);
}

// A console line over the bound is dropped whole, up to its line feed: its
// tail never runs as a command of its own, and the next line runs.
TEST(ConsoleMonitorTest, OverLongLineIsDroppedWholeWithOneRedLine) {
  auto monitor = startMonitor();
  ASSERT_TRUE(monitor);
  const std::string tail = "(LOG \"TAIL-RAN\")";
  monitor->writeInput(std::string(100000 - tail.size(), ' ') + tail + "\n(LOG \"NEXT\")\nexit\n");
  EXPECT_EQ(monitor->waitExit(seconds(60)), 0);
  const std::string text = monitor->output();
  EXPECT_EQ(countOf(text, kRed + "[!] Console line longer than 65536 bytes dropped." + kReset + "\n"), 1u) << text;
  EXPECT_EQ(text.find("TAIL-RAN"), std::string::npos);
  EXPECT_NE(text.find(kGreen + "  [LOG] NEXT " + kReset + "\n"), std::string::npos);
}

TEST(ConsoleMonitorTest, InterruptHaltsAndASecondWithinTwoSecondsEndsIt) {
  auto monitor = startMonitor();
  ASSERT_TRUE(monitor);
  const std::string interrupt =
      kYellow + "\n\n[SYS] KEYBOARD INTERRUPT: Halting script... (Press Ctrl+C again to exit Monitor)" + kReset + "\n";
  monitor->signal(SIGINT);
  ASSERT_TRUE(monitor->waitForOutput(interrupt, seconds(30)));
  // Past the window a signal halts again and opens a new window.
  std::this_thread::sleep_for(milliseconds(2100));
  monitor->signal(SIGINT);
  ASSERT_TRUE(monitor->waitForOutput(interrupt, seconds(30), 2));
  EXPECT_FALSE(monitor->waitExit(milliseconds(0)));
  monitor->signal(SIGINT);
  EXPECT_EQ(monitor->waitExit(seconds(30)), 0);
  EXPECT_TRUE(monitor->output().ends_with(interrupt + kRed + "\n\n[SYS] HARD KILL INITIATED. Terminating Daemon." +
                                          kReset + "\n"));
}

// A terminate request (a service manager, kill, timeout) ends the monitor at
// once, also while a script runs, after halting it.
TEST(ConsoleMonitorTest, TerminateSignalHaltsAndEndsTheMonitor) {
  auto monitor = startMonitor();
  ASSERT_TRUE(monitor);
  monitor->writeInput("(DO (LOG looping) (WHILE 1 (DELAY 100)))\n");
  ASSERT_TRUE(monitor->waitForOutput("[LOG] looping", seconds(30)));
  monitor->signal(SIGTERM);
  EXPECT_EQ(monitor->waitExit(seconds(30)), 0);
  EXPECT_NE(monitor->output().find(kYellow + "\n\n[SYS] TERMINATE SIGNAL: Halting scripts. Terminating Daemon." +
                                   kReset + "\n"),
            std::string::npos)
      << monitor->output();
}

/// Types one console line and returns what the monitor printed up to its next prompt.
std::string answerTo(ProgramProcess& monitor, const std::string& line) {
  return printedUpToNextPrompt(monitor, [&] { monitor.writeInput(line + "\n"); });
}

std::string echo(const std::string& text) { return kMagenta + "=> " + text + kReset + "\n"; }
std::string logLine(const std::string& items) { return kGreen + "  [LOG] " + items + kReset + "\n"; }
std::string parseStart(const std::string& path) {
  return kMagenta + "\n[COMPILER] Initiating AST parse of " + path + "..." + kReset + "\n";
}

TEST(ConsoleMonitorTest, InlineLinesEchoTheirValueAndRunLinesRunFiles) {
  ScratchDir dir;
  const std::string script = dir.write("blink.kesh", "(LOG from file) ; note\n(SET y (* 6 7))\n");
  const std::string big = dir.write("big.kesh", "(LOG big)" + std::string(1500 * 1000, ' '));
  auto monitor = startMonitor();
  ASSERT_TRUE(monitor);
  const struct {
    std::string line, shown;
  } cases[] = {
      {"(+ 1 2)", echo("3")},
      {"  42 ", echo("42")},
      {"\"two words\"", echo("two words")},
      {"run", echo("run")},  // no rest: program text, the atom's own text
      {"(LOG 1)", logLine("1 ")},  // the empty value echoes nothing
      {"()", ""},
      {"run " + script, parseStart(script) + logLine("from file ") + kMagenta +
                            "\n[SYS] Execution sequence complete.\n" + kReset + "\n"},
      {"y", echo("42")},  // variables live on between lines
      {"run /nonexistent/missing.kesh",
       parseStart("/nonexistent/missing.kesh") + kRed + "[!] File access denied." + kReset + "\n"},
      {"run  (LOG 1)", parseStart(" (LOG 1)") + kRed + "[!] File access denied." + kReset + "\n"},
      {"run " + big,
       parseStart(big) + kRed + "[!] Script not run: file larger than 1048576 bytes." + kReset + "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(answerTo(*monitor, c.line), c.shown) << c.line;
}

TEST(ConsoleMonitorTest, InterruptHaltsARunningLoopAndThePromptComesBack) {
  auto monitor = startMonitor();
  ASSERT_TRUE(monitor);
  const size_t prompts = countOf(monitor->output(), kPrompt);
  monitor->writeInput("(WHILE 1 (SET x 1))\n");
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(monitor->waitForOutput(kPrompt, milliseconds(0), prompts + 1)) << "the loop is still running";
  Clock::time_point interrupted = Clock::now();
  monitor->signal(SIGINT);
  ASSERT_TRUE(monitor->waitForOutput(kPrompt, seconds(30), prompts + 1));
  EXPECT_NE(monitor->output().find("[SYS] KEYBOARD INTERRUPT: Halting script..."), std::string::npos);
  // Inline lines do nothing while the halt holds, and work again once it is released.
  for (Clock::time_point deadline = Clock::now() + seconds(30); Clock::now() < deadline;) {
    if (answerTo(*monitor, "(+ 1 1)") == echo("2")) break;
    std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_GE(Clock::now() - interrupted, milliseconds(1000)) << "the halt lasts 1 s";
  EXPECT_EQ(answerTo(*monitor, "(+ 1 1)"), echo("2"));
  EXPECT_FALSE(monitor->waitExit(milliseconds(0)));
}

// A stop from the control port stops the hardware as well: the form whose
// operand the halt cut short sends nothing, and a new run works again.
TEST(ConsoleMonitorTest, StopOnTheControlPortStopsTheHardwareToo) {
  FakeNode node;
  auto monitor = startMonitor({"-port", node.path()});
  ASSERT_TRUE(monitor);
  ControlConnection runner, stopper;
  runner.send("run (WRITE D 13 (+ (LOG waiting) (DELAY 5000)))\n");
  ASSERT_TRUE(monitor->waitForOutput("[LOG] waiting", seconds(30)));
  stopper.send("stop\n");
  // Sent once the stop is in, so the stop does not drop it; it runs once the halted run has ended.
  ASSERT_TRUE(monitor->waitForOutput("[IPC] Remote HALT signal received.", seconds(30)));
  runner.send("run (WRITE D 12 1)\n");
  ASSERT_TRUE(node.waitForCommands(1, seconds(30)));
  EXPECT_EQ(node.commands(), std::vector<std::string>{"W D 12 1 0"});
}

TEST(ConsoleMonitorTest, OverLongNodeLinesAreDroppedWithOneRedLineEach) {
  FakeNode node;
  auto monitor = startMonitor({"-port", node.path()});
  ASSERT_TRUE(monitor);
  // One line over 64 KiB, then 400 KB without a line feed before the next one.
  node.send(std::string(70000, 'z') + "\nHello\n" + std::string(400000, 'y') + "\nAgain\n");
  ASSERT_TRUE(monitor->waitForOutput("[HW] Again", seconds(60)));
  const std::string text = monitor->output();
  const std::string dropped = "\r" + kRed + "[!] Node line longer than 65536 bytes dropped." + kReset + "\n" + kPrompt;
  EXPECT_EQ(countOf(text, dropped), 2u);
  EXPECT_NE(text.find("[HW] Hello"), std::string::npos);
  EXPECT_EQ(text.find("zzz"), std::string::npos);
  EXPECT_EQ(text.find("yyy"), std::string::npos);
}

// Inline texts and script files count in the text in use beside the files
// that runs hold: with the bound full of running files, an inline text or a
// file run, from the console or the control port, is refused with a red line
// that names the bound rather than read into a tree.
TEST(ConsoleMonitorTest, InlineTextsAndFilesCountInTheTextInUse) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "kesh-in-use-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const std::string hold = (dir / "hold.kesh").string();
  std::string text = "(LOG held)\n(DELAY 600000)\n";
  while (text.size() < kMaxScriptFileBytes) text += std::string(std::min<size_t>(999, kMaxScriptFileBytes - text.size() - 1), ' ') + "\n";
  std::ofstream(hold) << text;

  auto monitor = startMonitor();
  ASSERT_TRUE(monitor);
  std::vector<std::unique_ptr<ControlConnection>> holders;
  for (size_t i = 0; i < kMaxScriptTextInUse / kMaxScriptFileBytes; ++i) {
    holders.push_back(std::make_unique<ControlConnection>());
    holders.back()->send("run " + hold + "\n");
  }
  ASSERT_TRUE(monitor->waitForOutput("[LOG] held", seconds(60), holders.size()));
  const std::string tooMuch = kRed + "[!] Script not run: too much script text in use (limit 4194304 bytes)." + kReset + "\n";
  ControlConnection conn;
  EXPECT_EQ(printedUpToNextPrompt(*monitor, [&] { conn.send("run (LOG inline)\n"); }), tooMuch);
  EXPECT_EQ(answerTo(*monitor, "(LOG inline)"), tooMuch);
  EXPECT_EQ(answerTo(*monitor, "run " + hold), parseStart(hold) + tooMuch);
  EXPECT_EQ(printedUpToNextPrompt(*monitor, [&] { conn.send("run " + hold + "\n"); }),
            "\r" + kYellow + "\n[IPC] Remote Injection: " + hold + "\n" + kReset + parseStart(hold) + tooMuch);
  fs::remove_all(dir);
}

}  // namespace
