// Tests of sorting the node's lines and reading event lines.
#include "node_line.h"

#include <gtest/gtest.h>

// The cases follow sortNodeLine's rule order: event prefixes win over colons, "ACK" must be the
// whole line, and only an empty line is Empty.
TEST(SortNodeLine, Cases) {
  struct Case {
    const char* line;
    NodeLineKind kind;
  } cases[] = {
      {"EVT:D:2:1", NodeLineKind::Event},
      {"EVT_A:A:0:512", NodeLineKind::Event},
      {"EVT:D:2", NodeLineKind::Event},  // malformed, but never a reply
      {"EVT:", NodeLineKind::Event},
      {"EVT_X:1:2:3", NodeLineKind::Reply},
      {"ACK", NodeLineKind::Reply},
      {"Temp: 25", NodeLineKind::Reply},
      {"(25 60)", NodeLineKind::Reply},
      {"ACKS", NodeLineKind::Log},
      {"Hello", NodeLineKind::Log},
      {"evt", NodeLineKind::Log},
      {"", NodeLineKind::Empty},
  };
  for (const auto& c : cases) EXPECT_EQ(sortNodeLine(c.line), c.kind) << c.line;
}

// The value comes from replyValue: "x" reads as 0 and "-40" keeps its sign. "EVT:::" counts as
// well-formed, with an empty key.
TEST(ParseEventLine, Cases) {
  struct Case {
    const char* line;
    bool wellFormed;
    std::string key;
    int64_t value;
  } cases[] = {
      {"EVT:D:2:1", true, "D2", 1},
      {"EVT_A:A:0:512", true, "A0", 512},
      {"EVT:D:2:x", true, "D2", 0},
      {"EVT:D:2:-40", true, "D2", -40},
      {"EVT:::", true, "", 0},
      {"EVT:D:2", false, "", 0},
      {"EVT:D:2:1:9", false, "", 0},
  };
  for (const auto& c : cases) {
    auto event = parseEventLine(c.line);
    // ASSERT ends the whole test at the first case whose shape is wrong.
    ASSERT_EQ(event.has_value(), c.wellFormed) << c.line;
    // Malformed lines give no event, so their key and value columns are not compared.
    if (!event) continue;
    EXPECT_EQ(event->key, c.key) << c.line;
    EXPECT_EQ(event->value, c.value) << c.line;
  }
}
