// Tests of the reply value rule.
#include "reply_value.h"

#include <gtest/gtest.h>

#include <limits>

TEST(ReplyValue, Cases) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    const char* text;
    int64_t value;
  } cases[] = {
      {"42", 42},
      {"+7", 7},
      {"-15", -15},
      {"007", 7},
      {"7.5", 0},
      {"12abc", 0},
      {"", 0},
      {"-", 0},
      {"+", 0},
      {"+-1", 0},
      {" 1", 0},
      {"1 ", 0},
      {"1_000", 0},
      {"0x10", 0},
      {"9223372036854775807", kMax},
      {"9223372036854775808", kMax},
      {"-9223372036854775808", kMin},
      {"-9223372036854775809", kMin},
      {"99999999999999999999", kMax},
      {"-99999999999999999999", kMin},
      {"99999999999999999999x", kMax},  // already beyond the range before the foreign byte
      {"-99999999999999999999x", kMin},
      {"9223372036854775808x", kMax},
      {"9223372036854775807x", 0},  // still in range: the foreign byte makes it 0
  };
  for (const auto& c : cases) EXPECT_EQ(replyValue(c.text), c.value) << '"' << c.text << '"';
}
