// Frame writes on a line that nobody reads: each ends at the stall limit or at
// a stop, and a frame cut short never swallows the frame after it.
#include "serial_link.h"

#include <gtest/gtest.h>

#include <thread>

#include "node_link.h"
#include "testing/quiet_line.h"
#include "testing/timed.h"

namespace {

using namespace std::chrono_literals;

bool never() { return false; }
bool always() { return true; }

constexpr auto kStep = 10ms;
constexpr auto kStall = 200ms;

/// The pieces of a byte stream cut at each carriage return (the last piece
/// empty when the stream ends with one).
std::vector<std::string> cutAtReturns(const std::string& bytes) {
  std::vector<std::string> pieces(1);
  for (char c : bytes) {
    if (c == '\r') {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

TEST(SerialLink, ALineNobodyReadsEndsEachWriteAndATornFrameSwallowsNoOther) {
  QuietLine line;
  std::string error;
  std::shared_ptr<SerialLink> link = SerialLink::open(line.path(), 9600, &error);
  ASSERT_TRUE(link) << error;
  // An odd length, so the frame that meets the full line is cut short.
  const std::string text = "F W 4 " + std::string(1001, 'x');
  const std::string frame = commandFrame(text);

  SerialLink::Written last = SerialLink::Written::Whole;
  std::chrono::steady_clock::duration lastTook{};
  for (int i = 0; i < 100000 && last == SerialLink::Written::Whole; ++i) {
    lastTook = timed([&] { last = link->writeFrame(frame, never, kStep, kStall); });
  }
  ASSERT_EQ(last, SerialLink::Written::GivenUp) << "the line never filled";
  EXPECT_GE(lastTook, kStall);
  EXPECT_EQ(link->writeFrame(frame, always, kStep, kStall), SerialLink::Written::Stopped);

  // Once the far end reads again, the next frames arrive whole: the fragment
  // left on the line is ended as a frame of its own that no checksum matches.
  std::string got;
  std::thread reader([&] { got = line.readUntil(commandFrame("A C 0 0 0")); });
  EXPECT_EQ(link->writeFrame(commandFrame("W D 13 1 0"), never, kStep, 10s), SerialLink::Written::Whole);
  EXPECT_EQ(link->writeFrame(commandFrame("A C 0 0 0"), never, kStep, 10s), SerialLink::Written::Whole);
  reader.join();
  std::vector<std::string> pieces = cutAtReturns(got);
  ASSERT_GE(pieces.size(), 4u);
  EXPECT_EQ(pieces.back(), "");
  EXPECT_EQ(pieces[pieces.size() - 2], "A C 0 0 0|32");
  EXPECT_EQ(pieces[pieces.size() - 3], "W D 13 1 0|10") << "the frame after the fragment";
  const std::string fragment = pieces[pieces.size() - 4];
  ASSERT_TRUE(fragment.ends_with("~")) << fragment.substr(0, 40);
  EXPECT_LT(fragment.size(), frame.size()) << "a fragment of one frame";
  for (size_t i = 0; i + 4 < pieces.size(); ++i) EXPECT_EQ(pieces[i] + "\r", frame) << "whole frame " << i;
}

}  // namespace
