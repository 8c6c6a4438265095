// Tests of form names in any letter case and of C identifiers.
#include "symbols.h"

#include <gtest/gtest.h>

#include "script_loader.h"

namespace {

// The first form of the parsed text; at() throws when the text holds none.
ExprPtr form(std::string_view text) { return parseForms(text, {}).forms.at(0); }

// Each row gives a symbol, its C identifier and the rule it shows, which is printed on failure.
TEST(CIdent, TableOfSymbols) {
  struct Case {
    std::string symbol, ident, why;
  } cases[] = {
      {"led-pin", "LED_PIN", "dash becomes underscore"},
      {"Count2", "COUNT2", "letters upper-cased, digits kept"},
      {"_tmp", "TMP", "a first non-letter is dropped"},
      {"--x", "_X", "only the first character is dropped"},
      {"2nd", "2ND", "a leading digit stays"},
      {"a.b.c", "A_B_C", "dots become underscores"},
      {"t\xC2\xB0" "c", "T_C", "a two-byte character is one underscore"},
      {"\xC3\xA9" "1", "1", "a first non-ASCII letter is dropped"},
      {"x\xC3\xA9y", "X_Y", "a later non-ASCII letter becomes one underscore"},
      {"-", "", "one non-letter alone"},
      {"", "", "empty symbol"},
      {"a\xFF\xFE" "b", "A__B", "each invalid byte is one character"},
      {"\xFF" "ab", "AB", "a first invalid byte is dropped"},
      {"\xC4\xB1x", "IX", "dotless i upper-cases to I and is kept"},
      {"**count", "_COUNT", "underscore-led result"},
  };
  for (const auto& c : cases) EXPECT_EQ(cIdent(c.symbol), c.ident) << c.why;
}

// Applying cIdent twice keeps the result unless that result starts with "_": the leading character
// is dropped again, so "--x" becomes "_X" and then "X".
TEST(CIdent, IsStableOnItsOwnResultExceptALeadingUnderscore) {
  for (std::string s : {"led-pin", "a.b.c", "2nd", "t\xC2\xB0" "c"}) EXPECT_EQ(cIdent(cIdent(s)), cIdent(s)) << s;
  EXPECT_EQ(cIdent(cIdent("--x")), "X");
}

// The simple mapping never turns one character into two, so sharp s stays as it is. Dotless i
// upper-cases to I, so that head names IF.
TEST(CallName, UpperCasesTheHeadOfACallOnly) {
  struct Case {
    std::string text, name;
  } cases[] = {
      {"(include a)", "INCLUDE"},
      {"(stra\xC3\x9F" "e 1)", "STRA\xC3\x9F" "E"},  // no character becomes two
      {"(\xC4\xB1" "f 1)", "IF"},                       // dotless i
      {"(\xC3\xA9t\xC3\xA9)", "\xC3\x89T\xC3\x89"},
      {"x", ""},
      {"()", ""},
      {"((a) b)", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(callName(form(c.text)), c.name) << c.text;
  EXPECT_EQ(callName(static_cast<const Expr*>(nullptr)), "");
}

// Matching folds both sides rather than upper-casing them, so long s matches s and the Kelvin sign
// matches k. Dotless i folds only to itself, so it does not match IF even though callName gives
// "IF" for it.
TEST(IsCall, MatchesUnderSimpleCaseFolding) {
  struct Case {
    std::string text;
    bool isInclude;
  } cases[] = {
      {"(include a)", true},
      {"(Include a)", true},
      {"(INCLUDE)", true},
      {"(\xC5\xBF" "et x 1)", false},  // long s folds to s, but this is SET, not INCLUDE
      {"(\"include\" a)", false},   // quotes are not stripped
      {"include", false},
      {"()", false},
      {"((include) a)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isCall(form(c.text), "INCLUDE"), c.isInclude) << c.text;
  EXPECT_TRUE(isCall(form("(\xC5\xBF" "et x 1)"), "SET"));   // long s is s
  EXPECT_TRUE(isCall(form("(\xE2\x84\xAA" "ey)"), "key"));   // Kelvin sign is k
  EXPECT_FALSE(isCall(form("(\xC4\xB1" "f 1)"), "IF"));     // dotless i folds to itself
  EXPECT_FALSE(isCall(nullptr, "IF"));
}

}  // namespace
