// Tests of the node link against the fake node, through the real serial link
// and the real serial reader.
#include "node_link.h"

#include <gtest/gtest.h>

#include "reader.h"
#include "state.h"
#include "testing/node_session.h"
#include "testing/timed.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

// A responder that answers every command with the same lines.
FakeNode::Responder always(Strings lines) {
  return [lines](const std::string&) { return lines; };
}

TEST(CommandFrame, Bytes) {
  struct Case {
    std::string command, frame;
  } cases[] = {
      {"W D 13 1 0", "W D 13 1 0|10\r"},
      {"A C 0 0 0", "A C 0 0 0|32\r"},
      {"Q Q 0 0 0", "Q Q 0 0 0|30\r"},
      {"L P 0 0 ", "L P 0 0 |1C\r"},                  // trailing space is part of the text
      {"", "|00\r"},                                  // leading zero, nothing to sum
      {"F W 4 a|b", "F W 4 a|b|7A\r"},                // "|" in a text is sent unchanged
      {"L P 0 0 \xC3\xA9", "L P 0 0 \xC3\xA9|76\r"},  // checksum over the bytes, kept to 8 bits
  };
  for (const auto& c : cases) EXPECT_EQ(commandFrame(c.command), c.frame) << c.command;
}

TEST(NodeLink, FramesReachTheNodeByteExact) {
  NodeSession s;
  s.node.setSilent(true);
  sendWithCRC("W D 13 1 0");
  sendWithCRC("A C 0 0 0");
  ASSERT_TRUE(s.node.waitForCommands(2));
  EXPECT_EQ(s.node.rawBytes(), "W D 13 1 0|10\rA C 0 0 0|32\r");
  EXPECT_EQ(s.node.badFrames(), 0u);
}

// Frames sent faster than the node reads fill the port's buffer: each must
// still arrive whole, never torn and glued to the next one.
TEST(NodeLink, FramesBackToBackArriveWhole) {
  NodeSession s;
  s.node.setSilent(true);
  const std::string text = "F W 4 " + std::string(3000, 'x');
  constexpr size_t kFrames = 100;
  for (size_t i = 0; i < kFrames; ++i) sendWithCRC(text);
  ASSERT_TRUE(s.node.waitForCommands(kFrames));
  EXPECT_EQ(s.node.commands(), Strings(kFrames, text));
  EXPECT_EQ(s.node.badFrames(), 0u);
}

TEST(NodeLink, AckWait) {
  struct Case {
    const char* why;
    Strings answer;
    bool silent;
    Clock::duration atLeast, below;
  } cases[] = {
      {"ACK ends the wait", {"ACK"}, false, 0ms, 900ms},
      {"junk before ACK is dropped", {"Temp: 25", "(1 2)", "D:2:1", "ACK"}, false, 0ms, 900ms},
      {"silence runs to the deadline", {}, true, kAckWait, kAckWait + 1s},
      {"a line that is not exactly ACK does not end it", {"ACKX", "I:1:2"}, false, kAckWait, kAckWait + 1s},
  };
  for (const auto& c : cases) {
    NodeSession s;
    s.node.setResponder(always(c.answer));
    s.node.setSilent(c.silent);
    auto took = timed([] {
      sendWithCRC("L C 0 0 0");
      waitForAck();
    });
    EXPECT_GE(took, c.atLeast) << c.why;
    EXPECT_LT(took, c.below) << c.why;
    EXPECT_EQ(hwRxChan.size(), 0u) << c.why << ": every line before ACK is consumed";
  }
}

TEST(NodeLink, ReadsTakeTheirOwnReplyKind) {
  struct Case {
    const char* why;
    Strings answer;
    std::function<Value()> read;
    std::string result;  // textOf the result, or the first item of a tuple
    bool timesOut;
  } cases[] = {
      {"pin read after a dropped ACK", {"ACK", "D:2:1"}, [] { return Value(hwRead("D", "2")); }, "1", false},
      {"pin read for another pin is taken", {"A:5:-3"}, [] { return Value(hwRead("D", "2")); }, "-3", false},
      {"pin read value beyond the range clamps", {"D:2:99999999999999999999"},
       [] { return Value(hwRead("D", "2")); }, "9223372036854775807", false},
      {"pin read value 7.5 reads 0", {"D:2:7.5"}, [] { return Value(hwRead("D", "2")); }, "0", false},
      {"bus reply is not a pin reply", {"I:39:5"}, [] { return Value(hwRead("D", "2")); }, "0", true},
      {"bus read after dropped lines", {"ACK", "D:2:1", "I:39:5"}, [] { return Value(hwI2CRead("39", "0")); }, "5",
       false},
      {"bus read needs three fields", {"I:39"}, [] { return Value(hwI2CRead("39", "0")); }, "0", true},
      {"sensor tuple after dropped lines", {"ACK", "D:2:1", "(25 60)"},
       [] { return hwSensorRead("D", "4", 22); }, "25", false},
      {"no tuple: the empty value", {"ACK"}, [] { return hwSensorRead("U", "7", 8); }, "<nil>", true},
  };
  for (const auto& c : cases) {
    NodeSession s;
    s.node.setResponder(always(c.answer));
    Value result;
    auto took = timed([&] { result = c.read(); });
    std::string shown = textOf(result);
    if (const SensorTuple* t = result.tuple()) shown = t->list->List.at(0)->Atom;
    EXPECT_EQ(shown, c.result) << c.why;
    if (c.timesOut) {
      EXPECT_GE(took, result.tuple() || result.isEmpty() ? kSensorWait : kReadWait) << c.why;
    } else {
      EXPECT_LT(took, kReadWait) << c.why;
    }
  }
}

TEST(NodeLink, ReadCommandsAndDeadlines) {
  NodeSession s;
  s.node.setSilent(true);
  auto pin = timed([] { EXPECT_EQ(hwRead("A", "0"), 0); });
  auto bus = timed([] { EXPECT_EQ(hwI2CRead("104", "2"), 0); });
  auto sensor = timed([] { EXPECT_TRUE(hwSensorRead("L", "1", 0).isEmpty()); });
  EXPECT_GE(pin, kReadWait);
  EXPECT_GE(bus, kReadWait);
  EXPECT_GE(sensor, kSensorWait);
  EXPECT_LT(pin + bus + sensor, 4s);
  EXPECT_EQ(s.node.commands(), (Strings{"R A 0 0", "I R 104 2 0", "H L 1 0 0"}));
}

TEST(NodeLink, SendDisciplines) {
  struct Case {
    const char* why;
    bool batching, autopilot;
    std::function<void()> send;
    Strings commands;
  } cases[] = {
      {"plain", false, false, [] { hwWrite("D", "13", "1"); }, {"W D 13 1 0"}},
      {"tone", false, false, [] { hwTone("8", "440", "200"); }, {"T D 8 440 200"}},
      {"pulse", false, false, [] { hwPulse("9", "3", "500"); }, {"S D 9 3 500"}},
      {"autopilot tone", false, true, [] { hwTone("8", "440", "200"); }, {"A W 84 68 8", "A D 440 200 0"}},
      {"autopilot beats batch", true, true, [] { hwI2CWrite("39", "0", "5"); }, {"A W 73 87 39", "A D 0 5 0"}},
      {"autopilot empty typ reads code 0", false, true, [] { hwWrite("", "13", "1"); }, {"A W 87 0 13", "A D 1 0 0"}},
      {"fixed commands ignore autopilot", false, true, [] { hwNeoSet("2", 10, 20, 30); }, {"N S 2 10 20", "N B 2 30 0"}},
      {"event arming", false, false, [] { hwSetEvent("2", "1"); }, {"E D 2 1 0"}},
      {"change arming", true, false, [] { hwSetChange("A", "0", "10"); }, {"C A 0 10 0"}},
      {"strip show", false, false, [] { hwNeoShow("6", 8); }, {"N U 6 8 0"}},
  };
  for (const auto& c : cases) {
    NodeSession s;
    isBatching = c.batching;
    isAutopilot = c.autopilot;
    auto took = timed(c.send);
    EXPECT_EQ(s.node.commands(), c.commands) << c.why;
    EXPECT_LT(took, kAckWait) << c.why << ": every wait was answered";
    EXPECT_EQ(hwRxChan.size(), 0u) << c.why << ": one ACK per wait";
  }
}

TEST(NodeLink, BatchModeSendsWithoutWaitingAndLeavesStaleAcks) {
  NodeSession s;
  isBatching = true;
  auto took = timed([] {
    for (int i = 0; i < 3; ++i) hwWrite("D", "13", "1");
  });
  EXPECT_LT(took, kAckWait);
  isBatching = false;
  sendWithCRC("Q Q 0 0 0");
  ASSERT_TRUE(s.node.waitForCommands(4));
  // The three queued acknowledgements end the next three bare waits at once, even
  // from a silent node; a command's own exchange would set them aside first.
  s.node.setSilent(true);
  auto waits = timed([] {
    for (int i = 0; i < 3; ++i) waitForAck();
  });
  EXPECT_LT(waits, kAckWait);
  EXPECT_GE(timed(waitForAck), kAckWait);
}

TEST(NodeLink, LateAckAnswersNoLaterCommand) {
  NodeSession s;
  s.node.setAnswerDelay(1200ms);
  EXPECT_GE(timed([] { hwWrite("D", "13", "1"); }), kAckWait);
  s.node.setSilent(true);
  ASSERT_TRUE(s.node.waitForCommands(1));
  const FakeNode::Clock::time_point firstFrame = s.node.lastFrameTime();
  // The late ACK arrives 1.2 s after the first frame, while the second command
  // waits for it to go out: it is set aside, and the second command, whose
  // frame follows it, waits for its own from the now silent node.
  auto took = timed([] { hwWrite("D", "13", "0"); });
  EXPECT_GE(took, kAckWait) << "the late ACK answered the next command";
  ASSERT_TRUE(s.node.waitForCommands(2));
  EXPECT_GE(s.node.lastFrameTime() - firstFrame, 1200ms) << "the next frame went out before the late ACK came";
}

TEST(NodeLink, HeadlessWritesNothingAndNeverWaits) {
  ASSERT_EQ(port, nullptr);
  auto took = timed([] {
    hwWrite("D", "13", "1");
    hwNeoSet("0", 1, 2, 3);
    EXPECT_EQ(hwRead("D", "2"), 0);
    EXPECT_EQ(hwI2CRead("39", "0"), 0);
    EXPECT_TRUE(hwSensorRead("D", "4", 22).isEmpty());
    waitForAck();
  });
  EXPECT_LT(took, 100ms);
}

}  // namespace
