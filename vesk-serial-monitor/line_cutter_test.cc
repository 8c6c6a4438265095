// Tests of line cutting and trimming.
#include "line_cutter.h"

#include <gtest/gtest.h>

namespace {

// Feeds the text in pieces of the given size, to cross every chunk boundary.
std::vector<std::string> cut(const std::string& text, size_t piece) {
  // pos is the index of the next byte to hand out; the source lambda gives at most `piece` bytes
  // per call and returns 0 once the text is used up, which the cutter takes as the end of the
  // stream.
  size_t pos = 0;
  LineCutter lines([&](char* buffer, size_t size) {
    // text.size() - pos cannot wrap, because pos only ever grows by an n that is at most the bytes
    // still left.
    size_t n = std::min({size, piece, text.size() - pos});
    text.copy(buffer, n, pos);
    pos += n;
    return n;
  });
  std::vector<std::string> out;
  while (auto line = lines.next()) out.push_back(*line);
  return out;
}

TEST(LineCutter, Cases) {
  // One byte under kMaxLineBytes, so that "one byte more" below is exactly kMaxLineBytes bytes of
  // 'x'.
  const std::string longest(kMaxLineBytes - 1, 'x');
  struct Case {
    const char* why;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"line feeds cut", "a\nb\n", {"a", "b"}},
      {"a carriage return before the line feed is dropped", "a\r\nb\r\n", {"a", "b"}},
      {"other carriage returns stay", "a\rb\r\r\n", {"a\rb\r"}},
      {"a last line without a line feed counts", "a\nb", {"a", "b"}},
      {"empty lines are lines", "\n\n", {"", ""}},
      {"nothing at all", "", {}},
      {"the longest line fits with its line feed", longest + "\nz\n", {longest, "z"}},
      {"one byte more ends the stream", "a\n" + longest + "x\nz\n", {"a"}},
      {"an endless line ends the stream", "a\n" + std::string(3 * kMaxLineBytes, 'y'), {"a"}},
  };
  for (const auto& c : cases) {
    // Sizes of 1, 7 and 4096 put every line feed and carriage return at the front, middle and end
    // of some piece, so a pair split over two reads is also covered.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) EXPECT_EQ(cut(c.text, piece), c.lines) << c.why;
  }
}

TEST(TrimSpace, Cases) {
  EXPECT_EQ(trimSpace(" \tACK \r\n"), "ACK");
  EXPECT_EQ(trimSpace("a b"), "a b");
  EXPECT_EQ(trimSpace(" \t \v\f"), "");
}

}  // namespace
