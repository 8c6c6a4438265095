// Tests of the hardware forms: scripts run by the interpreter against the fake
// node, through the real serial link and serial reader.
#include "forms_hardware.h"

#include <gtest/gtest.h>

#include <thread>

#include "env.h"
#include "script_run.h"
#include "serial_link.h"
#include "serial_reader.h"
#include "state.h"
#include "testing/node_session.h"
#include "testing/script_harness.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

struct FormCase {
  const char* script;
  Strings frames;     // command texts, without their frames
  const char* value;  // as describe() shows it
};

// The fake node's default answers: pin reads "1", bus reads "5", sensors "(25 60)", else ACK.
const FormCase kFormCases[] = {
    {"(WRITE D 13 1)", {"W D 13 1 0"}, "1"},
    {"(WRITE A 9 300)", {"W A 9 300 0"}, "300"},
    {"(WRITE D D13 (- 0 7))", {"W D D13 -7 0"}, "-7"},
    {"(WRITE D 13 (READ D 7))", {"R D 7 0", "W D 13 1 0"}, "1"},  // operands first
    {"(READ A 0)", {"R A 0 0"}, "1"},
    {"(TONE 8 440 200)", {"T D 8 440 200"}, "<nil>"},
    {"(PULSE 13 3 200)", {"S D 13 3 200"}, "<nil>"},
    {"(BLINK 13 3 200)", {"S D 13 3 200000"}, "<nil>"},
    {"(BLINK 13 1 9223372036854775807)", {"S D 13 1 -1000"}, "<nil>"},  // wraps
    {"(I2C-WRITE 104 0 7)", {"I W 104 0 7"}, "<nil>"},
    {"(I2C-READ 104 1)", {"I R 104 1 0"}, "5"},
    {"(RTC-READ)", {"I W 104 0 0", "I R 104 0 0", "I R 104 1 0", "I R 104 2 0"}, "\"05:05:05\""},
    {"(LCD-INIT)", {"L I 39 0 0"}, "<nil>"},
    {"(LCD-INIT 63)", {"L I 63 0 0"}, "<nil>"},
    {"(LCD-CLEAR)", {"L C 0 0 0"}, "<nil>"},
    {"(SET t 21) (LCD-PRINT 0 1 Temp: t)", {"L P 0 1 Temp: 21"}, "<nil>"},
    {"(LCD-PRINT 0 1)", {"L P 0 1 "}, "<nil>"},
    {"(SD-WRITE 4)", {"F W 4 "}, "<nil>"},
    {"(SD-WRITE 4 \"a|b  c\" 7)", {"F W 4 a|b  c 7"}, "<nil>"},
    {"(SERVO 9 90)", {"V S 9 90 0"}, "<nil>"},
    {"(MP3-PLAY 10 3)", {"M P 10 3 0"}, "<nil>"},
    {"(MP3-VOL 10 20)", {"M V 10 20 0"}, "<nil>"},
    {"(ULTRASONIC 7 8)", {"H U 7 8 0"}, "<tuple>"},
    {"(FIRST (DHT-READ 4 22))", {"H D 4 22 0"}, "25"},
    {"(SECOND (LM35 A0))", {"H L A0 0 0"}, "60"},
    {"(NEO-SET 0 255 128 7)", {"N S 0 255 128", "N B 0 7 0"}, "<nil>"},
    {"(NEO-SHOW 6 8)", {"N U 6 8 0"}, "<nil>"},
    {"(ATTENTION 3 0.5)", {"X S 3 0.5 0"}, "<nil>"},
    {"(PID-INIT 0 A0 9 1.5 0.1 0.05)", {"Z I 0 A0 9", "Z P 0 1.5 0.1", "Z D 0 0.05 0"}, "<nil>"},
    {"(CLOSED-LOOP 0 512)", {"Z S 0 512 0"}, "<nil>"},
    {"(OPEN-LOOP 1 0.25)", {"Z O 1 0.25 0"}, "<nil>"},
    {"(ON-EVENT 2 1 onPress)", {"E D 2 1 0"}, "<nil>"},
    {"(ON-CHANGE A 0 50 onTurn)", {"C A 0 50 0"}, "<nil>"},
    {"(PIN-MODE 13 OUTPUT)", {}, "<nil>"},
    // TOGGLE: the state lives in STATE_D + pin text, in the scope that runs it.
    {"(TOGGLE 13) (TOGGLE 13)", {"W D 13 1 0", "W D 13 0 0"}, "0"},
    {"(SET STATE_D13 5) (TOGGLE 13)", {"W D 13 1 0"}, "1"},
    {"(TOGGLE D13) STATE_DD13", {"W D D13 1 0"}, "1"},
    {"(SET STATE_D13 1) (DEFUN t () (TOGGLE 13)) (t) (t) STATE_D13", {"W D 13 0 0", "W D 13 0 0"}, "1"},
    // A missing operand stops the form before anything is sent.
    {"(WRITE D 13)", {}, "<nil>"},
    {"(LCD-PRINT 0)", {}, "<nil>"},
    {"(PID-INIT 0 A0 9 1.5 0.1)", {}, "<nil>"},
    {"(NEO-SET 0 1 2)", {}, "<nil>"},
    {"(ON-CHANGE A 0 50)", {}, "<nil>"},
};

TEST(HardwareForms, FramesAndValues) {
  for (const FormCase& c : kFormCases) {
    NodeSession s;
    Value value = runLISP(c.script);
    EXPECT_EQ(s.commandsSent(), c.frames) << c.script;
    EXPECT_EQ(describe(value), c.value) << c.script;
    EXPECT_EQ(s.node.badFrames(), 0u) << c.script;
  }
}

TEST(HardwareForms, OperandsBeyondTheFormAreNeverEvaluated) {
  NodeSession s;
  runLISP("(SERVO 9 90 (LOG never)) (PIN-MODE (LOG never))");
  EXPECT_EQ(s.output.text().find("never"), std::string::npos);
}

TEST(HardwareForms, RtcDecodesPackedDecimal) {
  NodeSession s;
  // Seconds 0x59, minutes 0xC5 (a high bit enters the tens), hours 0x07.
  s.node.setResponder([](const std::string& command) -> Strings {
    if (command == "I R 104 0 0") return {"I:104:89"};
    if (command == "I R 104 1 0") return {"I:104:197"};
    if (command == "I R 104 2 0") return {"I:104:7"};
    return {"ACK"};
  });
  EXPECT_EQ(describe(runLISP("(RTC-READ)")), "\"07:125:59\"");
}

TEST(HardwareForms, SilentNodeMakesReadsRunToTheirDeadlines) {
  struct Case {
    const char* script;
    const char* value;
    Clock::duration atLeast;
  } cases[] = {
      {"(READ D 7)", "0", 500ms},
      {"(I2C-READ 104 0)", "0", 500ms},
      {"(DHT-READ 4 22)", "<nil>", 1000ms},
      {"(SERVO 9 90)", "<nil>", 1000ms},
  };
  for (const auto& c : cases) {
    NodeSession s;
    s.node.setSilent(true);
    auto start = Clock::now();
    EXPECT_EQ(describe(runLISP(c.script)), c.value) << c.script;
    auto took = Clock::now() - start;
    EXPECT_GE(took, c.atLeast) << c.script;
    EXPECT_LT(took, c.atLeast + 1s) << c.script;
  }
}

TEST(HardwareForms, ArmingWritesTheHookTableAndTellsOnlyForChanges) {
  NodeSession s;
  runLISP("(ON-EVENT 2 1 onPress) (ON-EVENT 2 0 onRelease) (SET p 5) (ON-CHANGE A p 50 onTurn)");
  EXPECT_EQ(eventHooks.find("D2"), "onRelease");  // a later arming replaces the entry
  EXPECT_EQ(eventHooks.find("A5"), "onTurn");
  EXPECT_EQ(s.output.text(), "\x1b[38;5;201m  [EVENT] Analog Rate-of-Change Armed on A5 -> onTurn\n\x1b[0m");
}

// The hooked macro runs for real when the node reports the event: it sees the
// top scope, drives the node itself, and a waiting script sees what it changed.
TEST(HardwareForms, EventLineRunsTheArmedMacro) {
  NodeSession s(ReaderMode::Console, false);
  std::thread reader([link = port] { readNodeLines(*link, ReaderMode::Console, eventMacros); });
  // Each macro writes a variable of its own: the two run at the same time.
  runLISP(
      "(SET pressed 0) (SET turned 0) (DEFUN onPress () (SET pressed D2_VAL) (WRITE D 13 1))"
      "(DEFUN onTurn () (SET turned 100))"
      "(ON-EVENT 2 1 onPress) (ON-CHANGE A 0 50 onTurn)");
  s.node.send("EVT:D:2:1\nEVT_A:A:0:512\n");
  EXPECT_EQ(describe(runLISP("(AWAIT (== (+ pressed turned) 101) 5000)")), "1");
  ASSERT_TRUE(s.node.waitForCommands(3));
  EXPECT_EQ(s.node.commands()[2], "W D 13 1 0");
  s.endReader();
  reader.join();
  eventMacros.waitAll();
}

TEST(HardwareForms, HeadlessSendsNothingAndNeverWaits) {
  ScriptHarness h;
  ASSERT_EQ(port, nullptr);
  struct Case {
    const char* script;
    const char* value;
  } cases[] = {
      {"(READ D 7)", "0"},
      {"(I2C-READ 104 0)", "0"},
      {"(DHT-READ 4 22)", "<nil>"},
      {"(RTC-READ)", "\"00:00:00\""},
      {"(WRITE D 13 1)", "1"},
      {"(TOGGLE 13)", "1"},
      {"(PID-INIT 0 A0 9 1 2 3)", "<nil>"},
  };
  auto start = Clock::now();
  for (const auto& c : cases) EXPECT_EQ(describe(h.run(c.script).value), c.value) << c.script;
  EXPECT_EQ(h.run("(ON-CHANGE A 0 50 onTurn)").console, "  [EVENT] Analog Rate-of-Change Armed on A0 -> onTurn\n");
  EXPECT_EQ(eventHooks.find("A0"), "onTurn");
  EXPECT_LT(Clock::now() - start, 400ms);
  eventHooks.clear();
}

}  // namespace
