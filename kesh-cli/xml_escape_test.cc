// Tests of xmlEscape: its replacement table and the characters XML cannot carry.
#include "xml_escape.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlEscape, Table) {
  // The UTF-8 encoding of U+FFFD, which xmlEscape writes for each character it cannot carry.
  const std::string fffd = "\xEF\xBF\xBD";
  // The NUL input is built with an explicit length of 3 so the byte is kept; "a\xFF" "b\xC3" is
  // split so that the hex escape stops before b.
  struct Case {
    std::string in, want;
    const char* why;
  } cases[] = {
      {"plain text 123", "plain text 123", "ordinary characters pass"},
      {"\"'&<>", "&#34;&#39;&amp;&lt;&gt;", "markup characters"},
      {"a\tb\nc\rd", "a&#x9;b&#xA;c&#xD;d", "tab and line breaks become references"},
      {std::string("x\0y", 3), "x" + fffd + "y", "NUL is no XML character"},
      {"\x01\x1F\x7F", fffd + fffd + "\x7F", "controls below 0x20 are replaced, DEL is kept"},
      {"\xC3\xA9\xE2\x80\x94\xF0\x9F\x8E\x82", "\xC3\xA9\xE2\x80\x94\xF0\x9F\x8E\x82", "valid multi-byte characters"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF", fffd + fffd, "U+FFFE and U+FFFF"},
      {"\xED\xA0\x80", fffd + fffd + fffd, "an encoded surrogate is three invalid bytes"},
      {"a\xFF" "b\xC3", "a" + fffd + "b" + fffd, "stray and truncated bytes, one replacement each"},
      {"\xC0\xAF", fffd + fffd, "overlong encoding"},
      {fffd, fffd, "a replacement character in the input stays one"},
      {"", "", "empty"},
  };
  // EXPECT_EQ keeps going after a mismatch, so every case runs and each failure prints its reason.
  for (const Case& c : cases) EXPECT_EQ(xmlEscape(c.in), c.want) << c.why;
}

}  // namespace
