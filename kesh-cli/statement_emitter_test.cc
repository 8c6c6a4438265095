// Tests of the statement emitter: script text in, exact C lines and warnings out.
#include <gtest/gtest.h>

#include "translation_test_util.h"

namespace {

using Lines = std::vector<std::string>;

// One table row: a script, the exact text the emitter should write for it, and the warnings it
// should give, in the order they are given.
struct Case {
  std::string script;
  std::string lines;     ///< exact text, two tabs of indentation at top level
  Lines warnings;
};

// Text and warnings are checked separately, and each failure names the script, so a failing row of
// a table can be found without its index.
void check(const Case& c) {
  Emitted e = emitStatements(c.script);
  EXPECT_EQ(e.text, c.lines) << c.script;
  EXPECT_EQ(e.warnings, c.warnings) << c.script;
}

// The top level starts at two tabs, and each WHILE body and IF branch adds one. The IF has an else
// block here because its LOG writes lines. SET and the sum come out as plain C assignments and
// parenthesised operators.
TEST(StatementEmitter, WorkedIndentationExample) {
  check({"(SET N 0) (WHILE (< N 3) (IF N (DELAY 100) (LOG N)) (SET N (+ N 1)))",
         "\t\tN = 0;\n"
         "\t\twhile ((N < 3)){\n"
         "\t\t\tif (N){\n"
         "\t\t\t\tdelay(100);\n"
         "\t\t\t}\n"
         "\t\t\telse {\n"
         "\t\t\t\tSerial.print((int)(N));\n"
         "\t\t\t\tSerial.println();\n"
         "\t\t\t}\n"
         "\t\t\tN = (N + 1);\n"
         "\t\t}\n",
         {}});
}

// Lower-case heads still work because names are upper-cased, but each one adds its own warning.
// The stray 7 in an else position writes nothing and warns nothing, so no else block is written.
// (IF) and a FOR, AWAIT, DELAY or DLY-US with too few arguments write nothing at all. After a FOR,
// its counter is out of scope, so a later LOG i warns and reads 0. A time-out that is a plain
// number is used in place, while a variable is held in _kesh_wait. At the top level, EXIT is a
// bare return. BREAK counts as inside a loop when an IF or COND sits between it and the loop.
TEST(StatementEmitter, ControlFlowAndTiming) {
  const Case cases[] = {
      {"(set x 1) (if (> x 1) (log x))", "\t\tX = 1;\n\t\tif ((X > 1)){\n\t\t\tSerial.print((int)(X));\n\t\t\tSerial.println();\n\t\t}\n",
       {notUpperCase("set", "SET"), notUpperCase("if", "IF"), notUpperCase("log", "LOG")}},
      {"(SET c 0) (IF c (LOG 1) 7)", "\t\tC = 0;\n\t\tif (C){\n\t\t\tSerial.print((int)(1));\n\t\t\tSerial.println();\n\t\t}\n", {}},
      {"(SET c 0) (IF c)", "\t\tC = 0;\n\t\tif (C){\n\t\t}\n", {}},
      {"(IF)", "", {}},
      {"(DO (DO (LOG 1)))", "\t\tSerial.print((int)(1));\n\t\tSerial.println();\n", {}},
      {"(SET x 0) (COND ((> x 5) (LOG 1)) (1 (LOG 2)))",
       "\t\tX = 0;\n\t\tif ((X > 5)) {\n\t\t\tSerial.print((int)(1));\n\t\t\tSerial.println();\n\t\t}\n"
       "\t\telse if (1) {\n\t\t\tSerial.print((int)(2));\n\t\t\tSerial.println();\n\t\t}\n",
       {}},
      {"(SET true 1) (COND 7 (x) (true (BREAK)))", "\t\tTRUE = 1;\n\t\tif (1) {\n\t\t}\n",
       {"BREAK outside a loop \u2014 skipped"}},
      {"(FOR i 0 3 (LOG i)) (LOG i)",
       "\t\tfor (int I = 0; I < 3; I++) {\n\t\t\tSerial.print((int)(I));\n\t\t\tSerial.println();\n\t\t}\n"
       "\t\tSerial.print((int)(0));\n\t\tSerial.println();\n",
       {"Unknown symbol \"i\" in expression \u2014 substituted 0"}},
      {"(FOR i 0)", "", {}},
      {"(AWAIT (READ D 2) 500)",
       "\t\t{ unsigned long _hs = millis();\n\t\t\twhile (millis() - _hs < (500) && !(keshReadD(2))) { delay(1); }\n\t\t}\n", {}},
      // A time-out that is no number runs once, before the wait begins.
      {"(SET t 5) (AWAIT (READ D 2) t)",
       "\t\tT = 5;\n\t\t{ unsigned long _kesh_wait = (T); unsigned long _hs = millis();\n"
       "\t\t\twhile (millis() - _hs < (_kesh_wait) && !(keshReadD(2))) { delay(1); }\n\t\t}\n",
       {}},
      {"(AWAIT c) (DELAY) (DLY-US)", "", {}},
      {"(DELAY 5) (DLY-US 7) (BREAK 1) (CONTINUE) (EXIT)", "\t\tdelay(5);\n\t\tdelayMicroseconds(7);\n\t\treturn;\n",
       {"BREAK outside a loop \u2014 skipped", "CONTINUE outside a loop \u2014 skipped"}},
      {"(WHILE 1 (IF 1 (BREAK)) (COND (1 (continue)))) (FOR i 0 2 (DO (BREAK)))",
       "\t\twhile (1){\n\t\t\tif (1){\n\t\t\t\tbreak;\n\t\t\t}\n\t\t\tif (1) {\n\t\t\t\tcontinue;\n\t\t\t}\n\t\t}\n"
       "\t\tfor (int I = 0; I < 2; I++) {\n\t\t\tbreak;\n\t\t}\n",
       {notUpperCase("continue", "CONTINUE")}},
      {"(LOG)", "\t\tSerial.println();\n", {}},
      // One space between items, as the interpreter's line has.
      {"(LOG \"x=\" 5 \"\\q\")",
       "\t\tSerial.print(\"x= \");\n\t\tSerial.print((int)(5));\n\t\tSerial.print(\" \");\n\t\tSerial.print(\"\\\\q\");\n"
       "\t\tSerial.println();\n",
       {}},
  };
  for (const auto& c : cases) check(c);
}

TEST(StatementEmitter, ForBoundsReadTheNameAsItIsAroundTheLoop) {
  const Case cases[] = {
      // The header declares a hidden counter, so the start reads the global.
      {"(SET i 2) (FOR i (+ i 1) 5 (LOG i))",
       "\t\tI = 2;\n\t\tfor (int _kesh_pass = (I + 1); _kesh_pass < 5; _kesh_pass++) {\n\t\t\tint I = _kesh_pass;\n"
       "\t\t\tSerial.print((int)(I));\n\t\t\tSerial.println();\n\t\t}\n",
       {}},
      // An inner loop's bounds read the outer loop's counter.
      {"(FOR i 0 2 (FOR i i 3 (LOG i)))",
       "\t\tfor (int I = 0; I < 2; I++) {\n\t\t\tfor (int _kesh_pass = I; _kesh_pass < 3; _kesh_pass++) {\n"
       "\t\t\t\tint I = _kesh_pass;\n\t\t\t\tSerial.print((int)(I));\n\t\t\t\tSerial.println();\n\t\t\t}\n\t\t}\n",
       {}},
      // A missing argument reads the caller's variable: the global here.
      {"(SET i 4) (DEFUN g (i) i) (FOR i 0 (g) (DELAY 1))",
       "\t\tI = 4;\n\t\tfor (int _kesh_pass = 0; _kesh_pass < G(I); _kesh_pass++) {\n\t\t\tdelay(1);\n\t\t}\n",
       {"\"G\" called with 0 argument(s) where its DEFUN takes 1 \u2014 each missing one reads the caller's variable of "
        "that name, else 0"}},
      // Nothing of that name around the loop: 0 and the usual warning.
      {"(FOR i i 2 (LOG i))",
       "\t\tfor (int I = 0; I < 2; I++) {\n\t\t\tSerial.print((int)(I));\n\t\t\tSerial.println();\n\t\t}\n",
       {"Unknown symbol \"i\" in expression \u2014 substituted 0"}},
      // A SET of the variable in the body leaves the passes to the counter.
      {"(FOR i 0 3 (SET i 7))",
       "\t\tfor (int _kesh_pass = 0; _kesh_pass < 3; _kesh_pass++) {\n\t\t\tint I = _kesh_pass; (void)I;\n"
       "\t\t\tI = 7;\n\t\t}\n",
       {}},
      {"(FOR i 0 3 (FOR i 0 2 (SET i 7)) (LOG i))",
       "\t\tfor (int I = 0; I < 3; I++) {\n\t\t\tfor (int _kesh_pass = 0; _kesh_pass < 2; _kesh_pass++) {\n"
       "\t\t\t\tint I = _kesh_pass; (void)I;\n\t\t\t\tI = 7;\n\t\t\t}\n"
       "\t\t\tSerial.print((int)(I));\n\t\t\tSerial.println();\n\t\t}\n",
       {}},
  };
  for (const auto& c : cases) check(c);
}

// The DEFUN is used twice in each place, but each place gives its warning only once, so a script
// that calls it many times still gets two lines.
TEST(StatementEmitter, DefunNamedLikeAFormIsSaidOncePerPlace) {
  // WHILE as a statement is the built-in form; as a value the DEFUN is called.
  check({"(DEFUN while (c) c) (WHILE 0) (LOG (while 1)) (WHILE 0) (LOG (while 2))",
         "\t\twhile (0){\n\t\t}\n\t\tSerial.print((int)(WHILE(1)));\n\t\tSerial.println();\n\t\twhile (0){\n\t\t}\n"
         "\t\tSerial.print((int)(WHILE(2)));\n\t\tSerial.println();\n",
         {"DEFUN \"while\" is named like the built-in form WHILE \u2014 in a statement, the sketch runs the built-in form in "
          "its place",
          "DEFUN \"while\" is named like the built-in form WHILE \u2014 in an expression, the sketch calls the DEFUN"}});
}

// A value form as a statement is wrapped in (void)(...), so the sketch still computes it. MIN with
// one argument becomes 0 with no warning, while FIRST becomes 0 with a warning. NEW, STRUCT, the
// device forms and a DEFUN nested in a loop body write no line.
TEST(StatementEmitter, ValueFormsAndFormsThatWriteNothing) {
  const Case cases[] = {
      {"(+ 1 2) (MILLIS) (READ A 0) (FIRST)",
       "\t\t(void)((1 + 2));\n\t\t(void)((int)millis());\n\t\t(void)(keshReadA(0));\n\t\t(void)(0);\n",
       {"FIRST has no meaning in the CRUMB simulation \u2014 evaluated as 0"}},
      {"(MIN 1)", "\t\t(void)(0);\n", {}},
      {"(NEW p) (STRUCT s a) (use-dht 2 11) (USE-HCSR04) (WHILE 1 (DEFUN f (a) a))", "\t\twhile (1){\n\t\t}\n",
       {notUpperCase("use-dht", "USE-DHT")}},
  };
  for (const auto& c : cases) check(c);
}

// Only decimal integers are dropped in silence: 42 and -7 give nothing. A decimal, a word, a text,
// a number too long for the integer check and a lone ")" each warn. SET warns when it is too short
// or when its target is a list. An unknown head writes a printed notice, a DEFUN call uses the C
// identifier BLINK_ALL, and an empty list gives a notice with an empty name.
TEST(StatementEmitter, WarningsAndTheDefaultPath) {
  const Case cases[] = {
      {"42 -7", "", {}},
      {"4.5 hello", "", {"Ignoring stray atom \"4.5\" at statement level", "Ignoring stray atom \"hello\" at statement level"}},
      {"\"hi\"", "", {"Ignoring stray atom \"\\\"hi\\\"\" at statement level"}},
      {"99999999999999999999", "", {"Ignoring stray atom \"99999999999999999999\" at statement level"}},
      {")", "", {"Ignoring stray atom \")\" at statement level"}},
      {"(SET) (SET x) (SET (a) 1)", "", {"SET requires (SET <name> <expr>)", "SET requires (SET <name> <expr>)", "SET requires (SET <name> <expr>)"}},
      {"(= a b)", "\t\tSerial.println(\"[KESH] unknown symbol: =\");\n", {"Unknown KESH symbol \"=\" \u2014 emitted as no-op"}},
      {"(DEFUN blink-all (n) n) (blink-all 3) (frobnicate q)",
       "\t\tBLINK_ALL(3);\n\t\tSerial.println(\"[KESH] unknown symbol: FROBNICATE\");\n",
       {"Unknown KESH symbol \"FROBNICATE\" \u2014 emitted as no-op"}},
      {"()", "\t\tSerial.println(\"[KESH] unknown symbol: \");\n", {"Unknown KESH symbol \"\" \u2014 emitted as no-op"}},
  };
  for (const auto& c : cases) check(c);
}

// The name is upper-cased first, and then each quote and backslash is escaped. Both the notice
// line and the warning carry the escaped form.
TEST(StatementEmitter, NoticeLineEscapesItsName) {
  // A head atom that is a text holds quotes; unescaped it would end the literal.
  check({"(\"a\\b\" 1)", "\t\tSerial.println(\"[KESH] unknown symbol: \\\"A\\\\B\\\"\");\n",
         {"Unknown KESH symbol \"\\\"A\\\\B\\\"\" \u2014 emitted as no-op"}});
}

// 100000 nested DO forms stop at the 400-level limit. Nothing is written, not even the inner LOG,
// and the warning is given once rather than once per level.
TEST(StatementEmitter, DeepNestingStopsWithAWarning) {
  std::string script;
  for (int i = 0; i < 100000; ++i) script += "(DO ";
  script += "(LOG 1)";
  Emitted e = emitStatements(script);
  EXPECT_EQ(e.text, "");
  EXPECT_EQ(e.warnings, Lines{"Form nested deeper than 400 levels \u2014 skipped"});

  // An expression nested too deep stops at its own limit: the innermost reachable sum gets 0 as
  // its right operand, and the rest of the LOG is still written.
  std::string expr = "(LOG ";
  for (int i = 0; i < 100000; ++i) expr += "(+ 1 ";
  Emitted deepExpr = emitStatements(expr);
  EXPECT_NE(deepExpr.text.find("(1 + 0)"), std::string::npos);
  EXPECT_EQ(deepExpr.warnings, Lines{"Expression nested deeper than 400 levels \u2014 evaluated as 0"});
}

}  // namespace
