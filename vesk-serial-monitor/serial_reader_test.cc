// Tests of the serial readers against the fake node.
#include "serial_reader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "env.h"
#include "line_reader.h"
#include "script_run.h"
#include "serial_link.h"
#include "state.h"
#include "testing/node_session.h"
#include "testing/program_process.h"

namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// nullopt means the global scope holds no variable of that name of its own, so an event that set
// nothing can be told apart from one that set zero.
std::optional<int64_t> globalVar(const std::string& name) { return globalEnv->ownVar(name); }

// Sends a marker log line and waits until the console shows it: every line before it has been handled.
void settle(NodeSession& s) {
  // This works only in console mode: there log lines reach the output, while in IPC mode handleLog
  // prints nothing and the wait would fail.
  s.node.send("SETTLED\n");
  ASSERT_TRUE(s.output.waitFor("[HW] SETTLED"));
}

TEST(SerialReader, HookedEventSetsVariableAndStartsMacro) {
  NodeSession s;
  eventHooks.set("D2", "BUTTON");
  eventHooks.set("A0", "PULSE-LED 13");
  // The first line ends in "\r\n"; trimming drops the "\r", so it parses like the second, whose
  // EVT_A form yields the key A0.
  s.node.send("EVT:D:2:1\r\nEVT_A:A:0:512\n");
  ASSERT_TRUE(s.recorded.waitForRuns(2));
  Strings texts = s.recorded.texts();
  std::sort(texts.begin(), texts.end());  // the two runs start in either order
  // Each recorded run is the hook's text wrapped in parentheses.
  EXPECT_EQ(texts, (Strings{"(BUTTON)", "(PULSE-LED 13)"}));
  EXPECT_EQ(globalVar("D2_VAL"), 1);
  EXPECT_EQ(globalVar("A0_VAL"), 512);
  EXPECT_NE(s.output.text().find("\r\x1b[38;5;226m\x1b[1m[EVENT] Triggering Background Macro: BUTTON\x1b[0m\n"),
            std::string::npos);
}

TEST(SerialReader, EventLinesWithoutHookOrShape) {
  NodeSession s;
  // The preset 7 shows that a non-numeric value overwrites the variable with 0 rather than leaving
  // it alone.
  globalEnv->setOwnVar("D3_VAL", 7);
  // "EVT:D:2" has too few fields and "EVT:D:2:1:9" too many, so both set nothing; no hook is
  // armed, so no macro starts and no [EVENT] line appears.
  s.node.send("EVT:D:2\nEVT:D:2:1:9\nEVT:D:3:x\nEVT:D:4:5\n");
  settle(s);
  EXPECT_EQ(globalVar("D2_VAL"), std::nullopt) << "malformed lines set nothing";
  EXPECT_EQ(globalVar("D3_VAL"), 0) << "a value that is not a number reads 0";
  EXPECT_EQ(globalVar("D4_VAL"), 5);
  EXPECT_TRUE(s.recorded.texts().empty());
  EXPECT_EQ(s.output.text().find("[EVENT]"), std::string::npos);
  EXPECT_EQ(hwRxChan.size(), 0u) << "event lines never reach the reply queue";
}

TEST(SerialReader, RepliesLogLinesAndBlanks) {
  NodeSession s;
  // "ACK  \r" trims to "ACK". "EVT_X:1:2:3" is not an event form, so it is queued as a reply.
  // "Hello" is a log line, and the blank lines print nothing.
  s.node.send("ACK  \r\nTemp: 25\n(1 2)\nEVT_X:1:2:3\nHello\n   \t\n\n");
  settle(s);
  // The deadline has already passed, so the loop drains what is queued and ends instead of
  // waiting.
  ReplyQueue::Clock::time_point now = ReplyQueue::Clock::now();
  Strings queued;
  while (auto line = hwRxChan.popUntil(now)) queued.push_back(*line);
  EXPECT_EQ(queued, (Strings{"ACK", "Temp: 25", "(1 2)", "EVT_X:1:2:3"}));
  const std::string prompt = "\x1b[38;5;51m\x1b[1mlisp@root:~# \x1b[0m";
  const std::string expected =
      "\r\x1b[38;5;28m[HW] Hello\x1b[0m\n" + prompt + "\r\x1b[38;5;28m[HW] SETTLED\x1b[0m\n" + prompt;
  EXPECT_TRUE(s.output.waitFor(expected));
  // Exact equality shows that replies and blank lines print nothing at all.
  EXPECT_EQ(s.output.text(), expected) << "each node log line is followed by the prompt";
}

// The queue holds 100 lines: 250 replies push out the oldest 150 (Temp:0 to Temp:149), and the
// event after them is still handled.
TEST(SerialReader, FullReplyQueueNeverStopsEvents) {
  NodeSession s;
  eventHooks.set("D2", "BUTTON");
  std::string flood;
  for (int i = 0; i < 250; ++i) flood += "Temp:" + std::to_string(i) + "\n";
  s.node.send(flood + "EVT:D:2:1\n");
  ASSERT_TRUE(s.recorded.waitForRuns(1));
  EXPECT_EQ(globalVar("D2_VAL"), 1);
  EXPECT_EQ(hwRxChan.size(), 100u);
  EXPECT_EQ(hwRxChan.popUntil(ReplyQueue::Clock::now()), "Temp:150") << "the oldest lines made room";
}

TEST(SerialReader, EventMacrosBeyondTheBoundAreSkipped) {
  NodeSession s;
  s.recorded.setGate(false);
  eventHooks.set("D2", "HOLD");
  std::string events;
  // There are kMaxEventMacros + 1 events while the gate holds every run, so the last one is
  // skipped; its value, kMaxEventMacros, still reaches D2_VAL.
  for (size_t i = 0; i <= kMaxEventMacros; ++i) events += "EVT:D:2:" + std::to_string(i) + "\n";
  s.node.send(events);
  ASSERT_TRUE(s.recorded.waitForRuns(kMaxEventMacros));
  ASSERT_TRUE(s.output.waitFor("[EVENT] Skipped Background Macro: HOLD"));
  EXPECT_EQ(globalVar("D2_VAL"), static_cast<int64_t>(kMaxEventMacros)) << "the variable is still set";
  // Opening the gate and waiting lets every run end, so the next event finds a free place.
  s.recorded.setGate(true);
  s.recorded.macros().waitAll();
  // Finished runs free their places.
  s.node.send("EVT:D:2:1\n");
  EXPECT_TRUE(s.recorded.waitForRuns(kMaxEventMacros + 1));
}

TEST(SerialReader, JunkIsSortedAndOverLongLinesAreDropped) {
  // Without a started reader, the test calls readNodeLines on this thread and sees it return.
  NodeSession s(ReaderMode::Console, /*startReader=*/false);
  // The length is given because the text begins with a NUL byte, where the char pointer
  // constructor would stop.
  std::string junk("\x00\xFF\x1b[2J::((\n\r\r\n", 12);
  // The terminal holds only a few KiB, so the node writes while the reader reads.
  std::thread sender([&] {
    s.node.send(junk + "EVT:D:2:1\n");
    // The line of kMaxLineBytes + 10 bytes is dropped with one notice, and D3 after it is still
    // read.
    s.node.send(std::string(kMaxLineBytes + 10, 'z') + "\nEVT:D:3:1\nSETTLED\n");
    EXPECT_TRUE(s.output.waitFor("[HW] SETTLED"));  // every line read before the hang-up
    // The hang-up ends the stream, so link.read returns 0 and readNodeLines returns.
    s.node.hangUp();
  });
  readNodeLines(*port, ReaderMode::Console, s.recorded.macros());  // returns when the node hangs up
  sender.join();
  EXPECT_EQ(globalVar("D2_VAL"), 1);
  EXPECT_EQ(globalVar("D3_VAL"), 1) << "reading goes on after the dropped line";
  EXPECT_EQ(s.output.text().find("[HW] z"), std::string::npos);
  EXPECT_EQ(countOf(s.output.text(), "[!] Node line longer than 65536 bytes dropped."), 1u);
}

TEST(SerialReader, EndsWhenTheStreamEnds) {
  NodeSession s;
  s.endReader();  // joins: the reader ended on its own when the node hung up
  SUCCEED();
}

// With no port open, readOpenPort finds no link, so both readers return at once.
TEST(SerialReader, HeadlessReturnsAtOnce) {
  ASSERT_EQ(port, nullptr);
  rxThread();
  ipcSerialReader();
}

// An event line runs the hooked macro that a script defined, on the real interpreter.
TEST(EventMacroRuns, HookedEventRunsTheDefinedMacroInEitherMode) {
  for (ReaderMode mode : {ReaderMode::Console, ReaderMode::Ipc}) {
    NodeSession s(mode, /*startReader=*/false);
    // kMaxEventMacros places, each run handed to the real interpreter.
    EventMacros macros(kMaxEventMacros, [](const std::string& text) { runLISP(text); });
    // The thread copies the shared pointer, so the link stays alive for as long as this reader
    // uses it.
    std::thread reader([&, link = port] { readNodeLines(*link, mode, macros); });
    runLISP("(SET presses 0) (DEFUN BUTTON () (SET presses (+ presses 1)) (LOG pressed D2_VAL))");
    eventHooks.set("D2", "BUTTON");
    // One at a time: two runs at once could both read presses before either writes it.
    s.node.send("EVT:D:2:1\n");
    EXPECT_TRUE(s.output.waitFor("  [LOG] pressed 1 ")) << static_cast<int>(mode);
    s.node.send("EVT:D:2:5\n");
    EXPECT_TRUE(s.output.waitFor("  [LOG] pressed 5 ")) << static_cast<int>(mode);
    s.endReader();
    reader.join();
    macros.waitAll();
    EXPECT_EQ(globalVar("presses"), 2) << static_cast<int>(mode);
    const std::string text = s.output.text();
    EXPECT_EQ(countOf(text, "  [LOG] pressed "), 2u) << text;
    // Only IPC mode writes a hardware_event line, one per admitted event.
    EXPECT_EQ(countOf(text, "hardware_event"), mode == ReaderMode::Ipc ? 2u : 0u) << text;
  }
}

TEST(IpcSerialReader, HardwareEventLines) {
  NodeSession s(ReaderMode::Ipc);
  eventHooks.set("D2", "BUTTON");
  // "Hello" prints nothing in IPC mode and "EVT:D:2" is malformed. That leaves A0, D2, the odd key
  // and D5: four JSON lines, with only D2 hooked.
  s.node.send("Hello\nEVT:D:2\nEVT_A:A:0:512\nEVT:D:2:-1\nEVT:\"\x01\xFF:9:3\nEVT:D:5:1\n");
  // D5 comes last, so once it appears every earlier line has been written.
  ASSERT_TRUE(s.output.waitFor("\"D5\""));
  ASSERT_TRUE(s.recorded.waitForRuns(1));
  EXPECT_EQ(s.recorded.texts(), Strings{"(BUTTON)"});
  std::istringstream lines(s.output.text());
  std::vector<nlohmann::ordered_json> events;
  for (std::string line; std::getline(lines, line);) events.push_back(nlohmann::ordered_json::parse(line));
  ASSERT_EQ(events.size(), 4u) << s.output.text();
  EXPECT_EQ(events[0].dump(), R"({"type":"hardware_event","pin":"A0","value":512})");
  EXPECT_EQ(events[1].dump(), R"({"type":"hardware_event","pin":"D2","value":-1})");
  // The invalid byte is replaced by U+FFFD, seen here as its UTF-8 bytes.
  EXPECT_EQ(events[2]["pin"], "\"\x01\xEF\xBF\xBD" "9") << "escaped, invalid bytes replaced";
  EXPECT_EQ(events[3]["pin"], "D5");
}

}  // namespace
