// The control port over real loopback TCP: its lines, its bounds on
// connections and script threads, stops under load, floods, and the
// listener's shutdown.
#include "control_port.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "event_macros.h"
#include "file_read.h"
#include "line_reader.h"
#include "script_run.h"
#include "serial_reader.h"
#include "state.h"
#include "testing/blocked_fifo_writer.h"
#include "testing/monitor_session.h"
#include "testing/node_session.h"
#include "testing/unused_user.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const std::string kYellow = "\x1b[38;5;226m", kReset = "\x1b[0m";
const std::string kPrompt(kPromptText);
const std::string kHaltLine = kYellow + "\n[IPC] Remote HALT signal received." + kReset + "\n";
const std::string kHalt = kHaltLine + kPrompt;

using Clock = std::chrono::steady_clock;

/// The halt's line for `count` run lines it dropped before they started.
std::string droppedRuns(size_t count) {
  return kYellow + "[IPC] Run lines dropped before they started: " + std::to_string(count) + "." + kReset + "\n";
}

std::string injection(const std::string& payload) {
  return "\r" + kYellow + "\n[IPC] Remote Injection: " + payload + "\n" + kReset;
}

TEST(ControlPortTest, HandlesStopAndRunLinesAndIgnoresTheRest) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  auto conn = std::make_unique<ControlConnection>();
  ASSERT_TRUE(conn->connected());
  const size_t startLength = monitor->output().size();

  conn->send("  stop \r\n");
  ASSERT_TRUE(monitor->waitForOutput(kHalt, seconds(30)));
  // Not control lines: wrong case, a tab after run, run alone.
  conn->send("STOP\nrun\t(x)\n  run  \nhello\nrun missing-a.kesh\n");
  ASSERT_TRUE(monitor->waitForOutput(injection("missing-a.kesh"), seconds(30)));
  conn->send("run  (LOG 1)\n");
  ASSERT_TRUE(monitor->waitForOutput(injection(" (LOG 1)"), seconds(30)));
  conn->send("stop");  // a last line without a line feed still counts
  conn.reset();
  ASSERT_TRUE(monitor->waitForOutput(kHalt, seconds(30), 2));

  const std::string session = monitor->output().substr(startLength);
  EXPECT_TRUE(session.starts_with(kHalt + injection("missing-a.kesh"))) << "ignored lines print nothing";
  EXPECT_EQ(countOf(session, "[IPC]"), 4u);
}

TEST(ControlPortTest, RunsProgramTextAndStopHaltsARunningScript) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  const std::string log = "\x1b[38;5;46m  [LOG] 1 " + kReset + "\n";
  ControlConnection looping;
  looping.send("run (LOG 1)\n");
  ASSERT_TRUE(monitor->waitForOutput(log + kPrompt, seconds(30))) << "the output, then the prompt";
  EXPECT_EQ(monitor->output().find("[IPC] Remote Injection"), std::string::npos) << "program text is no file";

  // The second line waits while the endless loop runs; the stop halts the loop
  // and drops the waiting line. A line sent after the stop runs.
  looping.send("run (DO (LOG looping) (WHILE 1 (SET spin 1)))\nrun (LOG dropped by the halt)\n");
  ASSERT_TRUE(monitor->waitForOutput("[LOG] looping", seconds(30)));
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(monitor->waitForOutput("[LOG] dropped by the halt", milliseconds(0)));
  ControlConnection stopper;
  stopper.send("stop\n");
  EXPECT_TRUE(monitor->waitForOutput(droppedRuns(1), seconds(30)));
  looping.send("run (LOG after the halt)\n");
  EXPECT_TRUE(monitor->waitForOutput("[LOG] after the halt", seconds(30)));
  EXPECT_EQ(monitor->output().find("[LOG] dropped by the halt"), std::string::npos);
}

TEST(ControlPortTest, TwoClientsRunTheirScriptsAtTheSameTime) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  // The first script waits for a variable that only the second one sets: run one
  // after the other, they would never end.
  ControlConnection waiting, releasing;
  waiting.send("run (DO (WHILE (== released 0) (SET spin 1)) (LOG waited for released))\n");
  std::this_thread::sleep_for(milliseconds(100));
  releasing.send("run (DO (SET released 7) (LOG done releasing))\n");
  EXPECT_TRUE(monitor->waitForOutput("[LOG] waited for 7 ", seconds(30)));
  EXPECT_TRUE(monitor->waitForOutput("[LOG] done releasing ", seconds(30)));
}

/// A terminal client that ends its session as soon as the monitor ends its side
/// of the connection: where it may be installed, and its arguments.
struct InteractiveClient {
  std::string name;
  std::vector<std::string> paths;
  std::vector<std::string> args;
};

// A session typed by hand stays open: a line typed a second after connecting
// runs, and the session ends once its client ends its input.
TEST(ControlPortTest, InteractiveSessionsRunLinesTypedLater) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  const InteractiveClient clients[] = {
      {"socat", {"/usr/bin/socat", "/bin/socat"}, {"-", "TCP:127.0.0.1:9000"}},
      {"telnet", {"/usr/bin/telnet", "/bin/telnet"}, {"127.0.0.1", "9000"}},
  };
  for (const InteractiveClient& client : clients) {
    const std::optional<std::string> program = firstExecutable(client.paths);
    if (!program) {
      ADD_FAILURE() << client.name << " is not installed (scripts/install-deps.sh installs it)";
      continue;
    }
    std::vector<std::string> args = {*program};
    args.insert(args.end(), client.args.begin(), client.args.end());
    ProgramProcess session(args);
    ASSERT_TRUE(waitForTcpSocket([](const TcpSocketLine& s) { return s.remotePort == kControlPortNumber; }, seconds(30)))
        << client.name << " connects";
    std::this_thread::sleep_for(seconds(1));  // the user takes a moment to type
    EXPECT_FALSE(session.waitExit(milliseconds(0))) << client.name << " ended before anything was typed";
    session.writeInput("run (LOG typed-into-" + client.name + ")\n");
    EXPECT_TRUE(monitor->waitForOutput("[LOG] typed-into-" + client.name + " ", seconds(30))) << client.name;
    session.closeInput();
    EXPECT_TRUE(session.waitExit(seconds(30))) << client.name << " ends with its input";
  }
}

/// Sends one line on conn and returns what the monitor printed up to the prompt after it.
std::string answerTo(ProgramProcess& monitor, ControlConnection& conn, const std::string& line) {
  return printedUpToNextPrompt(monitor, [&] { conn.send(line + "\n"); });
}

// Paths that name no script file a run could use: devices, pipes without a
// writer, folders, files beyond the bound, a large file that includes itself.
TEST(ControlPortTest, RefusedFilesAreReportedAndTheMonitorLivesOn) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "kesh-refused-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const std::string fifo = (dir / "pipe.kesh").string(), big = (dir / "big.kesh").string(),
                    self = (dir / "self.kesh").string();
  // Never opened, so a writer waiting on it stays blocked.
  BlockedFifoWriter pipe(fifo);
  std::ofstream(big) << "(LOG big)" << std::string(kMaxScriptFileBytes, ' ');
  const std::string includeSelf = "(INCLUDE \"" + self + "\")";
  std::ofstream(self) << includeSelf << std::string(kMaxScriptFileBytes - includeSelf.size(), ' ');

  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  const std::string kMagenta = "\x1b[38;5;201m", kRed = "\x1b[38;5;196m";
  auto injecting = [&](const std::string& path) { return kMagenta + "  [SYS] Injecting Library: " + path + "\n" + kReset; };
  auto failed = [&](const std::string& why) { return kRed + "  [!] Library Load Failed: " + why + kReset + "\n"; };
  auto refused = [&](const std::string& path, const std::string& why) {
    return injection(path) + kMagenta + "\n[COMPILER] Initiating AST parse of " + path + "..." + kReset + "\n" + kRed +
           why + kReset + "\n";
  };
  auto denied = [&](const std::string& path) { return refused(path, "[!] File access denied."); };
  // The inline "run (INCLUDE ...)" line holds text in use too, so the chain
  // stops one file short of filling the bound with files alone.
  std::string chain;
  for (size_t i = 0; i < kMaxScriptTextInUse / kMaxScriptFileBytes; ++i) chain += injecting(self);
  const struct {
    std::string line, shown;
  } cases[] = {
      {"run (INCLUDE \"/dev/zero\")", injecting("/dev/zero") + failed("Not a regular file.")},
      {"run (INCLUDE \"" + fifo + "\")", injecting(fifo) + failed("Not a regular file.")},
      {"run (INCLUDE \"" + dir.string() + "\")", injecting(dir.string()) + failed("Not a regular file.")},
      {"run (INCLUDE \"" + big + "\")", injecting(big) + failed("File larger than 1048576 bytes.")},
      {"run " + includeSelf, chain + failed("Too much script text in use (limit 4194304 bytes).")},
      {"run /dev/zero", denied("/dev/zero")},
      {"run " + fifo, denied(fifo)},
      {"run " + big, refused(big, "[!] Script not run: file larger than 1048576 bytes.")},
      {"run (LOG alive)", "\x1b[38;5;46m  [LOG] alive " + kReset + "\n"},
  };
  ControlConnection conn;
  for (const auto& c : cases) EXPECT_EQ(answerTo(*monitor, conn, c.line), c.shown) << c.line;

  // The one-shot client hands an absolute path over as it is.
  ProgramProcess send({KESH_ORCHESTRATOR_PATH, "-send", fifo});
  EXPECT_EQ(send.waitExit(seconds(60)), 0);
  EXPECT_TRUE(monitor->waitForOutput(denied(fifo), seconds(30), 2));
  EXPECT_TRUE(pipe.neverOpenedForReading());
  fs::remove_all(dir);
}

TEST(ControlPortTest, ListensOnLoopbackOnly) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  std::string outside;
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  for (ifaddrs* i = list; i && outside.empty(); i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
    if (!std::string(text).starts_with("127.")) outside = text;
  }
  freeifaddrs(list);
  EXPECT_TRUE(ControlConnection().connected());
  if (outside.empty()) GTEST_SKIP() << "no address outside the loopback interface";
  EXPECT_FALSE(ControlConnection(outside).connected()) << outside;
}

TEST(ControlPortTest, BoundsConnectionsAndSurvivesFloods) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  std::vector<std::unique_ptr<ControlConnection>> served, extra;
  for (size_t i = 0; i < kMaxControlConnections; ++i) {
    served.push_back(std::make_unique<ControlConnection>());
    served.back()->send("run (LOG served)\n");
  }
  ASSERT_TRUE(monitor->waitForOutput("[LOG] served", seconds(60), kMaxControlConnections));
  // Idle connections keep their slots while nobody waits for one.
  std::this_thread::sleep_for(kControlIdleTimeout + milliseconds(500));
  for (auto& conn : served) EXPECT_FALSE(conn->closedByPeer(milliseconds(1))) << "idle, nobody waiting: kept";

  // Beyond the bound connections are accepted, and their run lines wait for a
  // slot, unlost: the longest-idle served ones give way, one for each, and a
  // one-shot client succeeds honestly.
  for (int i = 0; i < 8; ++i) {
    extra.push_back(std::make_unique<ControlConnection>());
    extra.back()->send("run (LOG waited " + std::to_string(i) + ")\n");
  }
  ScratchDir dir;
  ProgramProcess send({KESH_ORCHESTRATOR_PATH, "-send", dir.write("full.kesh", "(LOG sent while full)")});
  EXPECT_EQ(send.waitExit(seconds(60)), 0);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(monitor->waitForOutput("[LOG] waited " + std::to_string(i) + " ", seconds(60)));
  EXPECT_TRUE(monitor->waitForOutput("[LOG] sent while full", seconds(60)));
  size_t evicted = 0;
  // Each was closed before its waiting client was served.
  for (auto& conn : served) evicted += conn->closedByPeer(milliseconds(20)) ? 1 : 0;
  EXPECT_EQ(evicted, extra.size() + 1) << "one idle connection gives way to each waiting one";
  for (auto& conn : extra) EXPECT_FALSE(conn->closedByPeer(milliseconds(1))) << "served once a slot freed";

  // A line over 64 KiB is dropped whole, with one red line, and reading goes
  // on: its tail never runs as a line of its own.
  const std::string tooLong = "[!] Control-port line longer than 65536 bytes dropped.";
  extra[0]->send(std::string(70000, 'x') + "run (LOG tail ran)\nrun (LOG after the long line)\n");
  EXPECT_TRUE(monitor->waitForOutput("[LOG] after the long line", seconds(30)));
  extra[0]->send(std::string(70000, 'y') + "\nrun (LOG after the ended one)\n");
  EXPECT_TRUE(monitor->waitForOutput("[LOG] after the ended one", seconds(30)));
  // The listener's red lines reach the console through its notice outlet, so
  // they may follow the runs' own lines.
  EXPECT_TRUE(monitor->waitForOutput(tooLong, seconds(30), 2));
  EXPECT_EQ(countOf(monitor->output(), tooLong), 2u);
  EXPECT_EQ(monitor->output().find("tail ran"), std::string::npos);
  EXPECT_FALSE(extra[0]->closedByPeer(milliseconds(1)));
  // A flood of lines is read in order, to the end.
  std::string flood;
  for (int i = 0; i < 20000; ++i) flood += "junk line " + std::to_string(i) + "\n";
  extra[1]->send(flood + "stop\n");
  ASSERT_TRUE(monitor->waitForOutput(kHalt, seconds(60)));
  served.clear();
  extra.clear();

  // A flood of connections that come and go.
  for (int i = 0; i < 300; ++i) ControlConnection burst;
  ControlConnection last;
  ASSERT_TRUE(last.connected());
  last.send("stop\n");
  EXPECT_TRUE(monitor->waitForOutput(kHalt, seconds(60), 2));
  EXPECT_FALSE(monitor->waitExit(milliseconds(0)));
}

// The halt must come well before anything a time-out would bring about.
constexpr auto kPromptly = seconds(5);

/// One connection for each script thread, each sending `line`.
std::vector<std::unique_ptr<ControlConnection>> onEveryScriptThread(const std::string& line) {
  std::vector<std::unique_ptr<ControlConnection>> conns;
  for (size_t i = 0; i < kMaxControlThreads; ++i) {
    conns.push_back(std::make_unique<ControlConnection>());
    conns.back()->send(line);
  }
  return conns;
}

// With every script thread in an endless loop and their connections held
// open, a stop from one more client is acted on at once and halts every loop.
TEST(ControlPortTest, StopGetsThroughWhileEveryScriptThreadRuns) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  auto looping = onEveryScriptThread("run (DO (LOG looping) (WHILE 1 (DELAY 100)))\n");
  ASSERT_TRUE(monitor->waitForOutput("[LOG] looping", seconds(60), kMaxControlThreads));
  const size_t promptsBefore = countOf(monitor->output(), kPrompt);
  ProgramProcess stop({KESH_ORCHESTRATOR_PATH, "-stop"});
  EXPECT_EQ(stop.waitExit(seconds(60)), 0);
  EXPECT_TRUE(monitor->waitForOutput(kHalt, kPromptly));
  // The halt's own prompt, then one from every loop that the halt ended.
  EXPECT_TRUE(monitor->waitForOutput(kPrompt, seconds(30), promptsBefore + 1 + kMaxControlThreads));
}

// Reading a connection never waits for the script it runs: a stop sent behind
// an endless loop on the same connection halts that loop.
TEST(ControlPortTest, StopBehindARunningScriptOnTheSameConnectionHaltsIt) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  ControlConnection conn;
  conn.send("run (DO (LOG looping) (WHILE 1 (DELAY 100)) (LOG never))\n");
  ASSERT_TRUE(monitor->waitForOutput("[LOG] looping", seconds(30)));
  conn.send("stop\nrun (LOG after the loop)\n");
  EXPECT_TRUE(monitor->waitForOutput(kHalt, kPromptly));
  EXPECT_TRUE(monitor->waitForOutput("[LOG] after the loop", seconds(30)));
  EXPECT_EQ(monitor->output().find("[LOG] never"), std::string::npos);
}

// A stop behind run lines that wait on its own connection is acted on as it
// arrives: the running script is halted early and the waiting line never runs.
// A run line sent after the stop runs.
TEST(ControlPortTest, AStopActsAtOnceAndDropsTheRunsWaitingOnItsConnection) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  const size_t promptsBefore = countOf(monitor->output(), kPrompt);
  ControlConnection conn;
  conn.send("run (DO (DELAY 20000) (LOG A-done))\nrun (LOG B-ran)\nstop\n");
  EXPECT_TRUE(monitor->waitForOutput(kHaltLine + droppedRuns(1), kPromptly));
  // The halt's prompt, then the halted script's.
  ASSERT_TRUE(monitor->waitForOutput(kPrompt, seconds(30), promptsBefore + 2));
  conn.send("run (LOG C-ran)\n");
  EXPECT_TRUE(monitor->waitForOutput("[LOG] C-ran", seconds(30)));
  const std::string session = monitor->output();
  EXPECT_EQ(session.find("A-done"), std::string::npos);
  EXPECT_EQ(session.find("B-ran"), std::string::npos) << "it would have run before C";
}

// With every script thread busy, a stop from another client drops the run line
// that waits for a thread, so it never runs once the halted scripts free theirs.
TEST(ControlPortTest, AStopDropsARunWaitingForAScriptThread) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  auto busy = onEveryScriptThread("run (DO (LOG busy) (DELAY 20000) (LOG busy-done))\n");
  ASSERT_TRUE(monitor->waitForOutput("[LOG] busy ", seconds(60), kMaxControlThreads));
  // The over-long line's red line shows that the waiting run line has been read.
  ControlConnection queued;
  queued.send("run (LOG queued-ran)\n" + std::string(kMaxLineBytes + 1, 'x') + "\n");
  ASSERT_TRUE(monitor->waitForOutput("[!] Control-port line longer than", seconds(30)));
  ControlConnection stopper;
  stopper.send("stop\n");
  EXPECT_TRUE(monitor->waitForOutput(kHaltLine + droppedRuns(1), kPromptly));
  queued.send("run (LOG after-stop)\n");
  EXPECT_TRUE(monitor->waitForOutput("[LOG] after-stop", seconds(60)));
  const std::string session = monitor->output();
  EXPECT_EQ(session.find("queued-ran"), std::string::npos) << "it would have run before after-stop";
  EXPECT_EQ(session.find("busy-done"), std::string::npos);
}

// However many connections hold run lines waiting for a script thread, those
// whose clients have ended their input and those held open alike, a new
// client's stop is read at once: it halts every script and drops every
// waiting line.
TEST(ControlPortTest, AStopGetsThroughHoweverManyConnectionsHoldWaitingRunLines) {
  const size_t kWaiting = 300;
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held open" : "input ended");
    auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
    ASSERT_TRUE(monitor);
    auto looping = onEveryScriptThread("run (DO (LOG looping) (WHILE 1 (DELAY 100)))\n");
    ASSERT_TRUE(monitor->waitForOutput("[LOG] looping", seconds(60), kMaxControlThreads));
    std::vector<std::unique_ptr<ControlConnection>> waiting;
    for (size_t i = 0; i < kWaiting; ++i) {
      waiting.push_back(std::make_unique<ControlConnection>());
      ASSERT_TRUE(waiting.back()->send("run (LOG waited)\n")) << i;
      if (!held) waiting.back()->endSending();
    }
    // A client that has ended its input learns that its line was read, though
    // it waits for a thread.
    if (!held) {
      for (auto& conn : waiting) ASSERT_TRUE(conn->endedByMonitor(seconds(30)));
    }
    const size_t promptsBefore = countOf(monitor->output(), kPrompt);
    const Clock::time_point start = Clock::now();
    ProgramProcess stop({KESH_ORCHESTRATOR_PATH, "-stop"});
    ASSERT_TRUE(monitor->waitForOutput(kHaltLine + droppedRuns(kWaiting), seconds(30)));
    // Well under a second on an idle machine; the bound is loose because it also
    // counts starting -stop, which takes seconds under a sanitizer on a busy one.
    EXPECT_LE(Clock::now() - start, seconds(10));
    EXPECT_EQ(stop.waitExit(seconds(30)), 0);
    // The halt's own prompt, then one from every loop that the halt ended.
    EXPECT_TRUE(monitor->waitForOutput(kPrompt, seconds(30), promptsBefore + 1 + kMaxControlThreads));
    EXPECT_EQ(monitor->output().find("[LOG] waited"), std::string::npos);
  }
}

// Beyond every slot, connections wait for one; once as many wait as may, the
// one there longest is reset for each new client, with a red line, and the new
// client is read for its stop.
TEST(ControlPortTest, TheConnectionLongestBeyondTheSlotsGivesWayToANewOne) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  std::vector<std::unique_ptr<ControlConnection>> conns;
  // Slots held by connections whose lines run or wait: none is idle.
  for (size_t i = 0; i < kMaxControlConnections + kMaxConnectionsBeyondSlots; ++i) {
    conns.push_back(std::make_unique<ControlConnection>());
    conns.back()->send(i < kMaxControlConnections ? "run (DELAY 60000)\nrun (LOG never)\n" : "run (LOG never)\n");
  }
  ControlConnection last;
  last.send("stop\n");
  ASSERT_TRUE(monitor->waitForOutput(kHaltLine, seconds(30)));
  EXPECT_TRUE(conns[kMaxControlConnections]->endedByMonitor(seconds(10))) << "the first beyond the slots";
  EXPECT_FALSE(conns[kMaxControlConnections + 1]->closedByPeer(milliseconds(1)));
  EXPECT_FALSE(last.closedByPeer(milliseconds(1)));
  const std::string reset = "[!] Control-port connection reset, its run lines not run: all " +
                            std::to_string(kMaxControlConnections) + " connections were held open and " +
                            std::to_string(kMaxConnectionsBeyondSlots) + " more waited for one.";
  EXPECT_TRUE(monitor->waitForOutput(reset, seconds(30)));
  EXPECT_EQ(monitor->output().find("[LOG] never"), std::string::npos);
}

// Run lines waiting on all connections together are bounded: beyond the bound
// a run line waits in its connection, read but not queued, and its client sees
// no end of stream; a stop drops it with the others, and reading goes on.
TEST(ControlPortTest, RunLinesBeyondThePortWideBoundWaitInTheirConnection) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  auto looping = onEveryScriptThread("run (DO (LOG looping) (WHILE 1 (DELAY 100)))\n");
  ASSERT_TRUE(monitor->waitForOutput("[LOG] looping", seconds(60), kMaxControlThreads));
  std::string full;
  for (size_t i = 0; i < kMaxQueuedRunLines; ++i) full += "run (LOG filler)\n";
  std::vector<std::unique_ptr<ControlConnection>> fillers;
  for (size_t i = 0; i < kMaxWaitingRunLines / kMaxQueuedRunLines; ++i) {
    fillers.push_back(std::make_unique<ControlConnection>());
    fillers.back()->send(full);
  }
  ControlConnection beyond;
  beyond.send("run (LOG beyond-the-bound)\n");
  beyond.endSending();
  EXPECT_FALSE(beyond.endedByMonitor(seconds(1))) << "its line is not queued, so not all it sent is read";
  ControlConnection stopper;
  stopper.send("stop\n");
  EXPECT_TRUE(monitor->waitForOutput(kHaltLine + droppedRuns(kMaxWaitingRunLines + 1), seconds(30)));
  EXPECT_TRUE(beyond.endedByMonitor(seconds(30))) << "read on once the stop dropped its line";
  const std::string session = monitor->output();
  EXPECT_EQ(session.find("[LOG] filler"), std::string::npos);
  EXPECT_EQ(session.find("beyond-the-bound"), std::string::npos);
}

// A connection whose waiting run lines fill its queue is not read until they
// have room again: what it sent beyond that waits in the socket, unlost and in
// order, a stop among it included.
TEST(ControlPortTest, LinesBeyondAFullQueueWaitUnreadAndUnlost) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  const size_t lines = kMaxQueuedRunLines + 8;
  std::string many = "run (DO (LOG first) (DELAY 300))\n";
  for (size_t i = 0; i < lines; ++i) many += "run (LOG q" + std::to_string(i) + ")\n";
  ControlConnection conn;
  conn.send(many);
  ASSERT_TRUE(monitor->waitForOutput("[LOG] q" + std::to_string(lines - 1) + " ", seconds(60)));
  const std::string ran = monitor->output();
  size_t at = ran.find("[LOG] first ");
  for (size_t i = 0; i < lines; ++i) {
    const size_t next = ran.find("[LOG] q" + std::to_string(i) + " ");
    ASSERT_NE(next, std::string::npos) << i;
    EXPECT_GT(next, at) << "in order: " << i;
    at = next;
  }

  // A full queue behind an endless script: a stop from another client drops
  // it, and then the stop held back behind it is read and acted on.
  std::string held = "run (DO (LOG looping) (WHILE 1 (DELAY 50)))\n";
  for (size_t i = 0; i < kMaxQueuedRunLines; ++i) held += "run (LOG dropped)\n";
  conn.send(held + "stop\nrun (LOG after the held-back stop)\n");
  ASSERT_TRUE(monitor->waitForOutput("[LOG] looping", seconds(30)));
  ControlConnection stopper;
  stopper.send("stop\n");
  EXPECT_TRUE(monitor->waitForOutput(kHaltLine + droppedRuns(kMaxQueuedRunLines), kPromptly));
  EXPECT_TRUE(monitor->waitForOutput("[LOG] after the held-back stop", seconds(30)));
  EXPECT_TRUE(monitor->waitForOutput(kHaltLine, seconds(30), 2)) << "the halt line may follow the run";
  EXPECT_EQ(countOf(monitor->output(), kHaltLine), 2u);
  EXPECT_EQ(monitor->output().find("[LOG] dropped"), std::string::npos);
}

/// Clients that each send one byte at a time, one a second, never a line feed.
class Drippers {
 public:
  explicit Drippers(size_t count) {
    for (size_t i = 0; i < count; ++i) conns_.push_back(std::make_unique<ControlConnection>());
    started_ = Clock::now();
    thread_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      do {
        for (auto& conn : conns_) conn->send("r");
      } while (!stop_.wait_for(lock, seconds(1), [this] { return ending_; }));
    });
  }
  ~Drippers() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    stop_.notify_all();
    thread_.join();
  }
  /// When the first bytes went out.
  Clock::time_point started() const { return started_; }
  /// How many the monitor closed within `timeout`, each looked at in turn.
  size_t closedByPeer(milliseconds timeout) {
    std::lock_guard lock(mutex_);
    size_t closed = 0;
    for (auto& conn : conns_) closed += conn->closedByPeer(timeout) ? 1 : 0;
    return closed;
  }

 private:
  std::vector<std::unique_ptr<ControlConnection>> conns_;
  Clock::time_point started_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool ending_ = false;
  std::thread thread_;
};

// Clients that never end their line hold no thread and cannot keep a stop out.
TEST(ControlPortTest, DrippingClientsDoNotKeepAStopOut) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  Drippers drippers(16);
  std::this_thread::sleep_for(seconds(2));  // a few bytes from each
  ProgramProcess stop({KESH_ORCHESTRATOR_PATH, "-stop"});
  EXPECT_EQ(stop.waitExit(seconds(60)), 0);
  EXPECT_TRUE(monitor->waitForOutput(kHalt, kPromptly));
}

// A line not ended within the time-out, counted from its first byte, closes its
// connection with a red line, however often bytes come: with every slot taken
// by dripping clients, a waiting client is served once their lines time out.
TEST(ControlPortTest, LinesThatNeverEndFreeTheirSlots) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  Drippers drippers(kMaxControlConnections);
  std::this_thread::sleep_for(seconds(1));
  ControlConnection waiting;
  waiting.send("run (LOG served at last)\n");
  ASSERT_TRUE(monitor->waitForOutput("[LOG] served at last", kControlLineTimeout + seconds(60)));
  EXPECT_GE(Clock::now() - drippers.started(), kControlLineTimeout);
  EXPECT_EQ(drippers.closedByPeer(seconds(30)), kMaxControlConnections);
  const std::string stalled = "\x1b[38;5;196m[!] Control-port line not ended within " +
                              std::to_string(kControlLineTimeout.count()) + " s: connection closed." + kReset + "\n";
  EXPECT_TRUE(monitor->waitForOutput(stalled, seconds(30), kMaxControlConnections));
  EXPECT_EQ(countOf(monitor->output(), stalled), kMaxControlConnections) << "one red line for each";
}

// More one-shot sends at once than there are script threads: every script runs.
TEST(ControlPortTest, ParallelSendsBeyondTheBoundAllRun) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  ScratchDir dir;
  const std::string script = dir.write("sent.kesh", "(DO (DELAY 1000) (LOG sent))");
  const size_t sends = kMaxControlThreads + 4;
  std::vector<std::unique_ptr<ProgramProcess>> clients;
  for (size_t i = 0; i < sends; ++i) {
    clients.push_back(
        std::make_unique<ProgramProcess>(std::vector<std::string>{KESH_ORCHESTRATOR_PATH, "-send", script}));
  }
  for (auto& client : clients) EXPECT_EQ(client->waitExit(seconds(60)), 0);
  EXPECT_TRUE(monitor->waitForOutput("[LOG] sent ", seconds(60), sends));
}

// Under a process limit, run lines the system refuses a thread wait, as beyond
// the bound on script threads, and run as threads come free. The monitor runs
// as a user of its own, so no other process counts against its limit.
TEST(ControlPortTest, RunLinesRefusedAThreadWaitForOne) {
  const std::optional<uid_t> id = unusedUserId();
  if (!id || access("/usr/bin/prlimit", X_OK) != 0 || access("/usr/bin/setpriv", X_OK) != 0)
    GTEST_SKIP() << "needs real root, prlimit and setpriv to run the monitor under a thread limit";
  const std::string user = std::to_string(*id);
  // A handful of threads: the monitor's own and a few scripts.
  ProgramProcess monitor({"/usr/bin/prlimit", "--nproc=8", "/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user,
                          "--clear-groups", KESH_ORCHESTRATOR_PATH, "-port", "none"});
  ASSERT_TRUE(monitor.waitForOutput(kPrompt, seconds(30))) << monitor.errors();
  const size_t runs = 16;
  std::vector<std::unique_ptr<ControlConnection>> conns;
  for (size_t i = 0; i < runs; ++i) {
    conns.push_back(std::make_unique<ControlConnection>());
    conns.back()->send("run (DO (DELAY 1000) (LOG slow))\n");
  }
  const std::string refused = "[!] No thread could be started: control-port run lines wait for one.";
  EXPECT_TRUE(monitor.waitForOutput(refused, seconds(30))) << monitor.output();
  EXPECT_TRUE(monitor.waitForOutput("[LOG] slow ", seconds(60), runs)) << monitor.output();

  // Processes of the same user take the whole limit while no script of the
  // monitor runs, so no script end can free a thread: the retry starts the
  // line once they are gone.
  std::vector<std::unique_ptr<ProgramProcess>> hogs;
  for (int i = 0; i < 8; ++i) {
    hogs.push_back(std::make_unique<ProgramProcess>(std::vector<std::string>{
        "/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups", "/bin/cat"}));
    hogs.back()->writeInput("ready\n");
    ASSERT_TRUE(hogs.back()->waitForOutput("ready", seconds(30))) << "running as the user";
  }
  const size_t refusedBefore = countOf(monitor.output(), refused);
  ControlConnection late;
  late.send("run (LOG after the limit lifted)\n");
  EXPECT_TRUE(monitor.waitForOutput(refused, seconds(30), refusedBefore + 1)) << monitor.output();
  hogs.clear();
  EXPECT_TRUE(monitor.waitForOutput("[LOG] after the limit lifted", seconds(30))) << monitor.output();
  EXPECT_EQ(monitor.output().find("skipped"), std::string::npos);
}

TEST(ControlPortTest, SecondMonitorRunsOnWithoutThePortSilently) {
  auto first = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(first);
  auto second = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(second);
  ControlConnection conn;
  conn.send("stop\n");
  ASSERT_TRUE(first->waitForOutput(kHalt, seconds(30)));
  second->writeInput("exit\n");
  EXPECT_EQ(second->waitExit(seconds(30)), 0);
  EXPECT_EQ(second->output().find("[IPC]"), std::string::npos);
  EXPECT_EQ(second->output().find("[!]"), std::string::npos);
}

TEST(ControlPortTest, StopJoinsEveryThreadWithConnectionsStillOpen) {
  std::ostringstream captured;
  std::ostream* previous = out.setSink(&captured);
  {
    ControlPort controlPort;
    ASSERT_TRUE(controlPort.start());
    ControlPort rival;
    EXPECT_FALSE(rival.start()) << "the port is held";
    ControlConnection a, b;
    ASSERT_TRUE(a.send("stop\n"));
    ASSERT_TRUE(b.connected());
    for (int i = 0; i < 2000 && stopExecution.load() == 0; ++i) std::this_thread::sleep_for(milliseconds(5));
    controlPort.stop();
    EXPECT_TRUE(a.closedByPeer(seconds(5)));
    EXPECT_TRUE(b.closedByPeer(seconds(5)));
  }
  out.setSink(previous);
  EXPECT_NE(captured.str().find("[IPC] Remote HALT signal received."), std::string::npos);
}

// Endless recursion on a control-port connection and in event macros at the same
// time, while the node floods the serial line: every run stops at the nesting
// limit on its own thread, and the interpreter works on afterwards.
TEST(ControlPortTest, EndlessRecursionOnAConnectionAndInEventMacrosAtOnce) {
  NodeSession s(ReaderMode::Console, /*startReader=*/false);
  stopExecution.clear();  // a halt left by an earlier test would stop the event runs at once
  EventMacros macros(kMaxEventMacros, [](const std::string& text) { runLISP(text); });
  std::thread reader([&, link = port] { readNodeLines(*link, ReaderMode::Console, macros); });
  ControlPort controlPort;
  ASSERT_TRUE(controlPort.start());
  runLISP("(DEFUN deep (n) (deep (+ n 1)))");
  eventHooks.set("D2", "deep 0");

  ControlConnection conn;
  ASSERT_TRUE(conn.send("run (deep 0)\n"));
  std::thread flood([&] {
    std::string lines;
    for (int i = 0; i < 2000; ++i) lines += (i % 500 == 0 ? "EVT:D:2:1\n" : "Temp: " + std::to_string(i) + "\nnoise\n");
    s.node.send(lines);
  });
  flood.join();
  // Four event runs and the connection's run each stop with the message once.
  const std::string tooDeep = "[!] Nesting too deep";
  EXPECT_TRUE(s.output.waitForCount(tooDeep, 5, seconds(60)));
  EXPECT_FALSE(s.output.waitForCount(tooDeep, 6, milliseconds(200))) << "one message for each run";
  controlPort.stop();
  s.endReader();
  reader.join();
  macros.waitAll();
  EXPECT_EQ(intOf(runLISP("(+ 40 2)")), 42);
}

const std::string kWebRefused = "\x1b[38;5;196m" +
                                std::string("[!] Control-port connection closed: it sent a web request (HTTP), which "
                                            "the control port refuses.") +
                                kReset + "\n";

/// What Chromium sends for fetch("http://127.0.0.1:9000/", {method: "POST", body})
/// from a page served on 127.0.0.1:8080.
std::string browserPost(const std::string& body) {
  return "POST / HTTP/1.1\r\n"
         "Host: 127.0.0.1:9000\r\n"
         "Connection: keep-alive\r\n"
         "Content-Length: " + std::to_string(body.size()) + "\r\n"
         "sec-ch-ua-platform: \"Linux\"\r\n"
         "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36\r\n"
         "Content-Type: text/plain;charset=UTF-8\r\n"
         "Accept: */*\r\n"
         "Origin: http://127.0.0.1:8080\r\n"
         "Sec-Fetch-Site: same-site\r\n"
         "Sec-Fetch-Mode: no-cors\r\n"
         "Referer: http://127.0.0.1:8080/\r\n"
         "Accept-Encoding: gzip, deflate, br\r\n"
         "Accept-Language: en-US,en;q=0.9\r\n"
         "\r\n" + body;
}

/// Sends a run line on a fresh connection and waits for what it logs.
bool laterRunRuns(ProgramProcess& monitor) {
  ControlConnection later;
  later.send("run (LOG a later run ran)\n");
  return monitor.waitForOutput("[LOG] a later run ran", seconds(30));
}

// A page in the user's browser can reach the port: its request is closed at
// once, neither the run line nor the stop in its body acts, the run lines its
// connection still holds are dropped, and the port serves on.
TEST(ControlPortTest, AWebRequestIsClosedAtOnceAndItsBodyNeverActs) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  const Clock::time_point firstSent = Clock::now();
  // A run waits behind its connection's running script when a Host header
  // comes: it is dropped, and the running script runs on to its end.
  ControlConnection queued;
  queued.send("run (DO (WHILE (== released 0) (SET spin 1)) (LOG first ended))\nrun (LOG queued ran)\nhOsT: x\n");
  ControlConnection page, again;  // held open, as a browser holds its connection
  ASSERT_TRUE(page.send(browserPost("run (LOG web page ran)\nstop\n")));
  EXPECT_TRUE(page.closedByPeer(seconds(10)));
  ASSERT_TRUE(again.send(browserPost("run (LOG web page ran)\nstop\n")));
  EXPECT_TRUE(again.closedByPeer(seconds(10)));
  ASSERT_TRUE(monitor->waitForOutput(kWebRefused + kPrompt, seconds(30)));

  ControlConnection releasing;
  releasing.send("run (SET released 1)\n");
  ASSERT_TRUE(monitor->waitForOutput("[LOG] first ended", seconds(30)));
  std::this_thread::sleep_for(milliseconds(300));  // the queued line would have started at once
  EXPECT_TRUE(laterRunRuns(*monitor));
  const auto secondsTaken = std::chrono::duration_cast<seconds>(Clock::now() - firstSent).count();

  const std::string session = monitor->output();
  EXPECT_EQ(session.find("web page ran"), std::string::npos);
  EXPECT_EQ(session.find("queued ran"), std::string::npos);
  EXPECT_EQ(session.find("[IPC] Remote HALT"), std::string::npos);
  EXPECT_LE(countOf(session, kWebRefused), static_cast<size_t>(secondsTaken) + 1) << "one red line a second at most";
}

/// curl's path, when this machine has it (it is no dependency of the build).
std::optional<std::string> curlPath() { return firstExecutable({"/usr/bin/curl", "/bin/curl", "/usr/local/bin/curl"}); }

TEST(ControlPortTest, CurlPostingToThePortChangesNothing) {
  const std::optional<std::string> curl = curlPath();
  if (!curl) GTEST_SKIP() << "no curl here";
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  ProgramProcess post({*curl, "--silent", "--noproxy", "*", "--max-time", "20", "--data-binary",
                       "run (LOG curl ran)\nstop\n", "http://127.0.0.1:9000/"});
  const std::optional<int> status = post.waitExit(seconds(60));
  ASSERT_TRUE(status);
  EXPECT_NE(*status, 0) << "no answer comes: curl reports an empty reply";
  ASSERT_TRUE(monitor->waitForOutput(kWebRefused, seconds(30)));
  EXPECT_TRUE(laterRunRuns(*monitor));
  EXPECT_EQ(monitor->output().find("curl ran"), std::string::npos);
  EXPECT_EQ(monitor->output().find("[IPC] Remote HALT"), std::string::npos);
}

/// Waits until the monitor's held standard output is full: the bytes waiting
/// in the pipe stop growing although a script keeps logging.
bool waitUntilOutputBlocked(ProgramProcess& monitor) {
  size_t before = 0;
  for (const Clock::time_point deadline = Clock::now() + seconds(60); Clock::now() < deadline;) {
    std::this_thread::sleep_for(milliseconds(200));
    const size_t unread = monitor.unreadOutputBytes();
    if (unread >= 16 * 1024 && unread == before) return true;
    before = unread;
  }
  return false;
}

// A console that takes no output (standard output a full pipe nobody reads)
// holds up no part of the listener: while its red line waits, it closes web
// requests and accepts, checks and reads new clients; the lines come once the
// console takes output again.
TEST(ControlPortTest, AConsoleThatTakesNoOutputHoldsUpNoConnection) {
  auto monitor = startHeadlessMonitor(KESH_ORCHESTRATOR_PATH);
  ASSERT_TRUE(monitor);
  monitor->holdOutput(true);
  ControlConnection filling;
  filling.send("run (WHILE 1 (LOG filling the console))\n");
  ASSERT_TRUE(waitUntilOutputBlocked(*monitor));

  ControlConnection page;
  page.send("GET / HTTP/1.1\r\nHost: 127.0.0.1:9000\r\n\r\n");
  EXPECT_TRUE(page.closedByPeer(seconds(10))) << "closed while its red line waits";
  ControlConnection stopper;
  stopper.send("stop\n");
  stopper.endSending();
  EXPECT_TRUE(stopper.endedByMonitor(seconds(10))) << "accepted, checked and read";

  monitor->holdOutput(false);
  EXPECT_TRUE(monitor->waitForOutput(kWebRefused + kPrompt, seconds(30)));
  EXPECT_TRUE(monitor->waitForOutput(kHalt, seconds(30))) << "the stop was read";
  EXPECT_TRUE(laterRunRuns(*monitor));
}

}  // namespace
