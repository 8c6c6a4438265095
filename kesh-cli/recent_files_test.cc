// Tests of the rewrite of CRUMB's recent-files list.
#include "recent_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Lines 1..n as "/old/1.cru" and so on, joined by line feeds.
std::string oldEntries(int from, int to) {
  // Builds entries with no line feed after the last, e.g. oldEntries(1, 3) is
  // "/old/1.cru\n/old/2.cru\n/old/3.cru".
  std::string text;
  for (int i = from; i <= to; ++i) text += (text.empty() ? "" : "\n") + std::string("/old/") + std::to_string(i) + ".cru";
  return text;
}

// The limit of fifteen counts the new path, so at most fourteen old lines stay; a line equal to
// the new path is skipped without using a place, which is why the duplicate case still keeps
// /old/1 to /old/14. In the carriage-return case the first line is the new path plus "\r", so it
// differs and is kept.
TEST(RecentFiles, NewPathFirstOldOnesAfterAtMostFifteen) {
  const std::string fresh = "/home/u/Documents/new.cru";
  struct Case {
    const char* why;
    std::optional<std::string> old;
    std::string expected;
  };
  const Case cases[] = {
      {"no readable list", std::nullopt, fresh},
      {"empty list", "", fresh},
      {"one old entry follows", "/old/1.cru", fresh + "\n/old/1.cru"},
      {"fifteen others: the last one drops", oldEntries(1, 15), fresh + "\n" + oldEntries(1, 14)},
      {"the new path moves to the top, not twice", "/old/1.cru\n" + fresh + "\n/old/2.cru",
       fresh + "\n/old/1.cru\n/old/2.cru"},
      {"a duplicate leaves room for one more old entry", oldEntries(1, 7) + "\n" + fresh + "\n" + oldEntries(8, 15),
       fresh + "\n" + oldEntries(1, 14)},
      {"blank lines and outer white space go", "\n\n  /old/1.cru\n\n\n/old/2.cru  \n\n",
       fresh + "\n/old/1.cru\n/old/2.cru"},
      {"a carriage return stays and never matches", fresh + "\r\n/old/1.cru\r\n/old/2.cru",
       fresh + "\n" + fresh + "\r\n/old/1.cru\r\n/old/2.cru"},
      {"inner spaces of a line are kept", "/old/1.cru\n  /old/2.cru", fresh + "\n/old/1.cru\n  /old/2.cru"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The view points into c.old, which outlives the call.
    std::optional<std::string_view> old;
    if (c.old) old = *c.old;
    EXPECT_EQ(withRecentFirst(old, fresh), c.expected);
  }
}

}  // namespace
