// Tests of tokenize and parse.
#include "reader.h"

#include <gtest/gtest.h>

namespace {

// Copies the deque into a vector so it compares with the brace lists in the cases.
std::vector<std::string> tokensOf(std::string_view code) {
  Tokens t = tokenize(code);
  return {t.begin(), t.end()};
}

// Writes a tree back as text so whole trees compare in one assertion.
std::string show(const ExprPtr& e) {
  if (!e) return "<none>";
  if (!e->IsList) return e->Atom;
  std::string s = "[";
  for (size_t i = 0; i < e->List.size(); ++i) s += (i ? " " : "") + show(e->List[i]);
  return s + "]";
}

struct TokenCase {
  const char* why;
  std::string code;
  std::vector<std::string> tokens;
};

// In the escape case, the quote after the backslash closes the run, so b" starts a new one. In the
// truncated case, E2 fails for want of a third byte and 82 is a lone continuation byte, so each
// becomes U+FFFD.
TEST(Tokenize, Cases) {
  const TokenCase cases[] = {
      {"parentheses are tokens of their own", "(WRITE D 13 1)", {"(", "WRITE", "D", "13", "1", ")"}},
      {"quoted text keeps spaces and parentheses", "(LOG \"hello (world)\")", {"(", "LOG", "\"hello (world)\"", ")"}},
      {"adjacent quoted strings form one token", "\"a b\"\"c d\"", {"\"a b\"\"c d\""}},
      {"a quote inside a token also toggles", "ab\"c d\"e f", {"ab\"c d\"e", "f"}},
      {"unclosed quote runs to the end", "(LOG \"x) (y\n", {"(", "LOG", "\"x) (y\n"}},
      {"all four separators", "a\tb\rc\nd e", {"a", "b", "c", "d", "e"}},
      {"other white space is part of a token", "a\fb\vc", {"a\fb\vc"}},
      {"no escape character", "\"a\\\" b\"", {"\"a\\\"", "b\""}},
      {"invalid UTF-8 byte becomes U+FFFD", "a\xFF" "b \xC3\xA9", {"a\xEF\xBF\xBD" "b", "\xC3\xA9"}},
      {"truncated sequence: each byte replaced", "\xE2\x82", {"\xEF\xBF\xBD\xEF\xBF\xBD"}},
      {"empty text", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokensOf(c.code), c.tokens) << c.why;
}

struct ParseCase {
  const char* why;
  std::string code;
  std::string tree;  // show() of the first node
  // Tokens still in the deque after one parse call.
  size_t tokensLeft;
};

// "(a) (b)" is six tokens and parse takes only the first three; ") x" yields the ")" atom and
// leaves "x".
TEST(Parse, Cases) {
  const ParseCase cases[] = {
      {"nested lists", "(a (b c) d)", "[a [b c] d]", 0},
      {"empty parentheses are an empty list", "()", "[]", 0},
      {"a stray ) is an atom", ") x", ")", 1},
      {"an unclosed list ends at the end of the tokens", "(a (b", "[a [b]]", 0},
      {"one node only; the rest stays", "(a) (b)", "[a]", 3},
      {"an atom alone", "x y", "x", 1},
  };
  for (const auto& c : cases) {
    Tokens t = tokenize(c.code);
    EXPECT_EQ(show(parse(t)), c.tree) << c.why;
    EXPECT_EQ(t.size(), c.tokensLeft) << c.why;
  }
  Tokens none;
  EXPECT_EQ(parse(none), nullptr);
}

// Trace "(DO (a)) (b))": after (a) closes, a ")" at the outer level with tokens left is a stray
// and is skipped, (b) joins DO, and the final ")" closes. In "(DO (a (b)", the last ")" closes b
// and leaves DO and a open, which counts 2.
TEST(ParseWrapped, SkipsStrayClosesAndCountsWhatWasLeftOpen) {
  const struct {
    const char* why;
    std::string code;  // already wrapped, as the interpreter wraps a script
    std::string tree;
    size_t strayCloses, unclosedLists;
    bool quoteOpen;
  } cases[] = {
      {"well formed: nothing to report", "(DO (a) (b))", "[DO [a] [b]]", 0, 0, false},
      {"a stray ) mid-script is skipped; what follows still belongs", "(DO (a)) (b))", "[DO [a] [b]]", 1, 0, false},
      {"a stray ) first", "(DO ) (a))", "[DO [a]]", 1, 0, false},
      {"a stray ) last", "(DO (a)))", "[DO [a]]", 1, 0, false},
      {"strays are counted one by one", "(DO ))(a)))", "[DO [a]]", 3, 0, false},
      {"an unclosed list takes the wrapper's )", "(DO (a (b) (c))", "[DO [a [b] [c]]]", 0, 1, false},
      {"two unclosed lists", "(DO (a (b)", "[DO [a [b]]]", 0, 2, false},
      {"a quoted ) is no stray", "(DO (a \")\"))", "[DO [a \")\"]]", 0, 0, false},
      {"an open quote takes in the rest, wrapper's ) too", "(DO (a \"x) (b))", "[DO [a \"x) (b))]]", 0, 2, true},
      {"a stray before an open quote", "(DO (a)) \"x)", "[DO [a] \"x)]", 1, 1, true},
  };
  for (const auto& c : cases) {
    bool quoteOpen = false;
    Tokens t = tokenize(c.code, &quoteOpen);
    ReadFaults faults;
    EXPECT_EQ(show(parseWrapped(t, faults)), c.tree) << c.why;
    // parseWrapped must consume every token, including those after a stray.
    EXPECT_TRUE(t.empty()) << c.why;
    EXPECT_EQ(faults.strayCloses, c.strayCloses) << c.why;
    EXPECT_EQ(faults.unclosedLists, c.unclosedLists) << c.why;
    EXPECT_EQ(quoteOpen, c.quoteOpen) << c.why;
  }
}

// A million "(" and no ")" leave every list unclosed, so the read nests them all. The walk checks
// depth without recursion, and the reset exercises the iterative destructor.
TEST(Parse, DeepNestingNeitherOverflowsParsingNorFreeing) {
  const size_t depth = 1'000'000;
  std::string code(depth, '(');
  code += "x";
  Tokens t = tokenize(code);
  ExprPtr root = parse(t);
  const Expr* e = root.get();
  size_t levels = 0;
  while (e->IsList && !e->List.empty()) {
    e = e->List[0].get();
    ++levels;
  }
  EXPECT_EQ(levels, depth);
  EXPECT_EQ(e->Atom, "x");
  root.reset();  // must not overflow the stack
}

TEST(Parse, SubtreeOutlivesItsTree) {
  Tokens t = tokenize("(DEFUN f () (LOG 1))");
  ExprPtr root = parse(t);
  // Index 3 is (LOG 1), after DEFUN, f and ().
  ExprPtr body = root->List[3];
  root.reset();
  // The body survives because the destructor dismantles only nodes whose use_count is 1.
  EXPECT_EQ(show(body), "[LOG 1]");
}

}  // namespace
