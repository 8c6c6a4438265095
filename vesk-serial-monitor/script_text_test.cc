// Tests of the script text preparation.
#include "script_text.h"

#include <gtest/gtest.h>

// Each case gives an input and its exact expected output; for example "(LOG 1) ; note" is cut
// before ";" to "(LOG 1) ", then gains the line's trailing space, which gives two spaces.
TEST(PrepareScriptText, Cases) {
  struct Case {
    const char* why;
    std::string in, out;
  } cases[] = {
      {"every line, the last included, ends in one space", "(a)\n(b)", "(a) (b) "},
      {"comment after ; is cut", "(LOG 1) ; note", "(LOG 1)  "},
      {"# cuts too", "(LOG 1) # note", "(LOG 1)  "},
      {"the earlier of ; and # wins", "a # b ; c", "a  "},
      {"quotes are not considered", "(LOG \"a;b\")", "(LOG \"a "},
      {"one leading byte-order mark removed", "\xEF\xBB\xBF(a)", "(a) "},
      {"a mark elsewhere is kept", "(a)\xEF\xBB\xBF", "(a)\xEF\xBB\xBF "},
      {"only one mark removed", "\xEF\xBB\xBF\xEF\xBB\xBF", "\xEF\xBB\xBF "},
      {"carriage returns stay", "(a)\r\n(b)\r\n", "(a)\r (b)\r  "},
      {"empty text is one empty line", "", " "},
  };
  // EXPECT_EQ goes on after a mismatch, so every case is checked and each failure is labelled with
  // its why text.
  for (const auto& c : cases) EXPECT_EQ(prepareScriptText(c.in), c.out) << c.why;
}
