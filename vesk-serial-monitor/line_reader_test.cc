// Cutting streams into lines: line ends, the length limit, the end of input.
#include "line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

/// Reads every line of `stream`, delivered `chunk` bytes per read; with
/// `dropped`, over-long lines are dropped and counted there.
std::vector<std::string> readAll(const std::string& stream, size_t chunk, size_t* dropped = nullptr) {
  size_t at = 0;
  LineReader::DropNotice onDropped;
  // Without `dropped`, onDropped stays empty, so an over-long line ends the reader instead of
  // being dropped.
  if (dropped) onDropped = [dropped] { ++*dropped; };
  LineReader reader(
      [&](char* buffer, size_t size) -> size_t {
        size_t n = std::min({size, chunk, stream.size() - at});
        stream.copy(buffer, n, at);
        at += n;
        return n;
      },
      onDropped);
  std::vector<std::string> lines;
  while (auto line = reader.next()) lines.push_back(*line);
  // Calling next once more after it has returned nullopt checks that the reader stays ended.
  EXPECT_FALSE(reader.next()) << "an ended reader stays ended";
  return lines;
}

using Lines = std::vector<std::string>;

TEST(LineReaderTest, CutsLines) {
  const std::string longest(kMaxLineBytes, 'x');
  // A burst of answers: many lines arrive in one read, the last one cut by it.
  std::string burst;
  Lines burstLines;
  for (int i = 0; i < 3000; ++i) {
    burstLines.push_back(i % 2 ? "ACK" : "D:" + std::to_string(i));
    // Lines alternate between "ACK" and "D:" plus the index, and every third line (i % 3 == 0)
    // ends in "\r\n". This checks that the carriage return is dropped deep inside a long run of
    // lines.
    burst += burstLines.back() + (i % 3 ? "\n" : "\r\n");
  }
  struct Case {
    const char* why;
    std::string stream;
    Lines expected;
  } cases[] = {
      {"empty stream", "", {}},
      {"line feeds and empty lines", "a\n\nb\n", {"a", "", "b"}},
      {"one trailing CR dropped", "a\r\r\nb\r\n", {"a\r", "b"}},
      {"last line without line feed", "a\nb", {"a", "b"}},
      {"last line without line feed, with CR", "a\r", {"a"}},
      {"a line of exactly the limit", longest + "\nz\n", {longest, "z"}},
      {"a line of the limit plus CR", longest + "\r\nz", {longest, "z"}},
      {"one byte over the limit ends the reader", "a\n" + longest + "x\nz\n", {"a"}},
      {"over the limit without line feed", "a\n" + longest + "x", {"a"}},
      {"the limit without line feed", "a\n" + longest, {"a", longest}},
      {"many lines in one read", burst, burstLines},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}, size_t{1} << 20}) {
      // Byte-at-a-time reading is run only on streams of at most 1000 bytes.
      if (chunk == 1 && c.stream.size() > 1000) continue;
      EXPECT_EQ(readAll(c.stream, chunk), c.expected) << c.why << ", chunk " << chunk;
    }
  }
}

TEST(LineReaderTest, DropsOverLongLinesWhenToldAndReadsOn) {
  const std::string longest(kMaxLineBytes, 'x');
  // Six times the limit, so the dropped line keeps arriving over many reads while the reader skips
  // toward its line feed.
  const std::string endless(6 * kMaxLineBytes, 'y');
  struct Case {
    const char* why;
    std::string stream;
    Lines expected;
    size_t dropped;
  } cases[] = {
      {"one byte over the limit", "a\n" + longest + "x\nz\n", {"a", "z"}, 1},
      {"the limit plus CR is kept", longest + "\r\nz\n", {longest, "z"}, 0},
      {"far over the limit, twice", endless + "\nb\n" + endless + "\r\nc", {"b", "c"}, 2},
      {"over the limit at the end of the stream", "a\n" + longest + "x", {"a"}, 1},
      {"a dropped line's line feed ends only that line", longest + "x\n\nd\n", {"", "d"}, 1},
  };
  for (const Case& c : cases) {
    // A chunk of 1 is not used here, and the drop count is reset for each run.
    for (size_t chunk : {size_t{7}, size_t{4096}, size_t{1} << 20}) {
      size_t dropped = 0;
      EXPECT_EQ(readAll(c.stream, chunk, &dropped), c.expected) << c.why << ", chunk " << chunk;
      EXPECT_EQ(dropped, c.dropped) << c.why << ", chunk " << chunk;
    }
  }
}

TEST(LineReaderTest, TrimsSurroundingWhiteSpace) {
  EXPECT_EQ(trimSpace(" \t stop \r\n"), "stop");
  EXPECT_EQ(trimSpace("run  a b "), "run  a b");
  EXPECT_EQ(trimSpace(" \t\v\f"), "");
}

}  // namespace
