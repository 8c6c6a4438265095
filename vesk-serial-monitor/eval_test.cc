// Tests of the evaluator and the language-core forms: script text in, console
// text and value out.
#include "eval.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ansi.h"
#include "script_run.h"
#include "state.h"
#include "testing/script_harness.h"

namespace {

// One table row: why labels a failure, script is the whole program text given to one run, and
// console and value are what that run must leave; each row runs in its own ScriptHarness, so no
// row sees another's variables or macros.
struct EvalCase {
  const char* why;
  std::string script;
  std::string console;  // colours removed
  std::string value;    // describe() of the run's value
};

/// The console text without the "Bound macro" lines of DEFUN.
std::string withoutDefinitions(const std::string& console) {
  // Splits the console on '\n' and keeps every line that does not start with the DEFUN prefix;
  // each kept line gets "\n" back, so a last line without one gains it and an empty console stays
  // empty. For example "  [AST] Bound macro 'f'.\n  [LOG] 1 \n" becomes "  [LOG] 1 \n".
  std::string kept;
  // When find returns npos, end is set to size, so start = end + 1 passes the size and the loop
  // stops after the last line.
  for (size_t start = 0, end; start < console.size(); start = end + 1) {
    end = console.find('\n', start);
    if (end == std::string::npos) end = console.size();
    const std::string line = console.substr(start, end - start);
    // rfind with position 0 can only match at the start, so this is a starts-with test on the
    // prefix.
    if (line.rfind("  [AST] Bound macro '", 0) != 0) kept += line + "\n";
  }
  return kept;
}

/// Runs each case in a fresh global scope; with hideDefinitions the console is
/// compared without DEFUN's lines.
void expectCases(const std::vector<EvalCase>& cases, bool hideDefinitions = false) {
  // The comparison on the value is the same with or without hideDefinitions; only the console is
  // filtered.
  for (const EvalCase& c : cases) {
    ScriptHarness harness;
    ScriptResult r = harness.run(c.script);
    // Failures print the case's why and its script, so a failing row in a long table can be found.
    EXPECT_EQ(hideDefinitions ? withoutDefinitions(r.console) : r.console, c.console)
        << c.why << "\n  script: " << c.script;
    EXPECT_EQ(describe(r.value), c.value) << c.why << "\n  script: " << c.script;
  }
}

// Prefix of the unknown-symbol line; cases append the name and "\n", as in kUnknown + "log\n".
const std::string kUnknown = "  [!] Unknown Symbol: ";

TEST(Eval, Atoms) {
  // Number reading: a 64-bit integer literal is read as a number before any variable lookup, so
  // SET on 007 cannot hide it. Digits that do not fit are kept as text, and text read as an
  // integer counts as 0, so 1 + that text is 1. Words with a hex prefix, a fraction or two signs
  // stay text and are logged as written.
  expectCases({
      {"a set variable reads back", "(SET x 5) x", "", "5"},
      {"integer rule comes before variables", "(SET 007 1) 007", "", "7"},
      {"signs", "(LOG +5 -0 -12)", "  [LOG] 5 0 -12 \n", "<nil>"},
      {"digits beyond 64 bits are text", "99999999999999999999", "", "\"99999999999999999999\""},
      {"text reads as integer 0", "(+ 99999999999999999999 1)", "", "1"},
      {"most negative literal", "-9223372036854775808", "", "-9223372036854775808"},
      {"no hex, fraction or double sign", "(LOG 0x10 1.5 +-5 - +)", "  [LOG] 0x10 1.5 +-5 - + \n", "<nil>"},
      {"every outer quote is stripped", "\"\"a\"\"", "", "\"a\""},
      {"quoted text keeps spaces", "(LOG \"a b\")", "  [LOG] a b \n", "<nil>"},
      {"undefined name is its own text", "D13", "", "\"D13\""},
      {"empty list", "()", "", "<nil>"},
  });
}

// Atoms with an odd number of quotes cannot come through a script run (the
// quote would stay open), so these are evaluated directly.
TEST(Eval, QuotedAtomsWithOddQuotes) {
  // One harness is set up, but the atoms go straight to eval in the global environment, so no
  // script text has to close the quotes.
  ScriptHarness harness;
  const struct {
    const char* atom;
    const char* text;
  } cases[] = {{"\"", ""}, {"\"a\"b\"", "a\"b"}, {"\"\"\"", ""}};
  for (const auto& c : cases) {
    Expr atom;
    atom.Atom = c.atom;
    // Each atom is hand-built as an Expr with only Atom set, the form the reader would produce for
    // a single word.
    Value v = eval(atom, *globalEnv);
    // ASSERT rather than EXPECT: a value with no text would make the dereference below invalid, so
    // the case stops here.
    ASSERT_TRUE(v.text()) << c.atom;
    EXPECT_EQ(*v.text(), c.text) << c.atom;
  }
}

TEST(Eval, HeadAndDispatch) {
  // Head lookup: names are case-sensitive, an unknown head is reported without its operands being
  // evaluated, and a variable or form used as the head is read for its value first. A DEFUN named
  // like a built-in still binds, but the built-in runs.
  expectCases({
      {"names are case-sensitive", "(log 1)", kUnknown + "log\n", "<nil>"},
      {"unknown form evaluates no operand", "(nope (LOG x))", kUnknown + "nope\n", "<nil>"},
      {"a variable head reads as its number", "(SET LOG 2) (LOG 1)", kUnknown + "2\n", "<nil>"},
      {"a form head yields its text", "((IF 1 LOG SET) 7)", "  [LOG] 7 \n", "<nil>"},
      {"an empty head value is <nil>", "((LOG 1) 2)", "  [LOG] 1 \n" + kUnknown + "<nil>\n", "<nil>"},
      {"a built-in name wins over a macro", "(DEFUN LOG (a) 5) (LOG 1)",
       "  [AST] Bound macro 'LOG'.\n  [LOG] 1 \n", "<nil>"},
      {"a quoted macro name is unreachable", "(DEFUN \"f\" () 1) (\"f\")",
       "  [AST] Bound macro '\"f\"'.\n" + kUnknown + "f\n", "<nil>"},
  });
}

TEST(Eval, MacroCalls) {
  // The trailing space separates the definition from the call appended to it in each script.
  const std::string add = "(DEFUN add (a b) (+ a b)) ";
  // Expected console for every row that defines add, since DEFUN prints this line once.
  const std::string bound = "  [AST] Bound macro 'add'.\n";
  // Parameter binding: operands bind to parameters left to right, and a repeated name takes the
  // later operand. Parameters without an operand stay unbound and are looked up along the caller's
  // chain. Surplus operands are never evaluated. The 70-character names check that long names are
  // still compared by their full text; the pair that differs only in the last letter must bind
  // separately, or 9 - 4 would not give 5.
  expectCases({
      {"parameters bound from operands", add + "(add 2 3)", bound, "5"},
      {"a missing parameter stays unbound", add + "(add 2)", bound, "2"},
      {"a parameter named twice holds the later operand", "(DEFUN f (a a) a) (f 1 2)",
       "  [AST] Bound macro 'f'.\n", "2"},
      {"an unbound parameter sees the caller's chain", "(SET b 10) " + add + "(add 2)", bound, "12"},
      {"surplus operands are never evaluated", add + "(add 1 2 (LOG x))", bound, "3"},
      {"a text argument arrives as 0", "(DEFUN f (a) a) (f \"hi\")", "  [AST] Bound macro 'f'.\n", "0"},
      {"an empty body yields the empty value", "(DEFUN f ()) (f)", "  [AST] Bound macro 'f'.\n", "<nil>"},
      {"the body sees its caller's variables", "(DEFUN show () y) (DEFUN outer (y) (show)) (outer 4)",
       "  [AST] Bound macro 'show'.\n  [AST] Bound macro 'outer'.\n", "4"},
      {"a DEFUN in a body is local to that call", "(DEFUN mk () (DEFUN in () 1)) (mk) (in)",
       "  [AST] Bound macro 'mk'.\n  [AST] Bound macro 'in'.\n" + kUnknown + "in\n", "<nil>"},
      {"more operands than a call keeps on the stack",
       "(DEFUN s9 (a b c d e f g h i) (+ a (+ b (+ c (+ d (+ e (+ f (+ g (+ h i))))))))) (s9 1 2 3 4 5 6 7 8 9)",
       "  [AST] Bound macro 's9'.\n", "45"},
      {"names too long to keep are told apart by their text",
       "(DEFUN " + std::string(70, 'm') + " (" + std::string(70, 'p') + " " + std::string(69, 'p') + "q) (- " +
           std::string(70, 'p') + " " + std::string(69, 'p') + "q)) (" + std::string(70, 'm') + " 9 4)",
       "  [AST] Bound macro '" + std::string(70, 'm') + "'.\n", "5"},
      {"recursion works below the nesting limit",
       "(DEFUN down (n) (IF (> n 0) (+ 1 (down (- n 1))) 0)) (down 150)", "  [AST] Bound macro 'down'.\n", "150"},
  });
}

// Variables and macros found along the chain of call scopes, whichever scope
// on it holds them and whenever it got them.
TEST(Eval, NamesAlongTheCallChain) {
  // Passing true hides the DEFUN lines, so each row's expected console holds only LOG and
  // unknown-symbol lines. The rows check that a name is found in whichever call scope holds it,
  // even when that scope gained it after an earlier call read the same node.
  expectCases({
      {"a caller's local seen through a scope with no names",
       "(DEFUN read () v) (DEFUN pass () (read)) (DEFUN own () (SET v 7) (pass)) (own)", "", "7"},
      {"a parameter seen two calls down", "(DEFUN read () p) (DEFUN pass () (read)) (DEFUN own (p) (pass)) (own 3)",
       "", "3"},
      {"a variable made after an earlier call is seen by the next",
       "(DEFUN read () w) (DEFUN own () (read) (SET w 4) (read)) (own)", "", "4"},
      {"the nearest scope wins", "(SET v 1) (DEFUN read () v) (DEFUN own (v) (read)) (own 9)", "", "9"},
      {"a caller's local macro is called from below",
       "(DEFUN mid () (inner)) (DEFUN outer () (DEFUN inner () 5) (mid)) (outer)", "", "5"},
      {"a local macro made after an earlier call is seen by the next",
       "(DEFUN mid () (inner)) (DEFUN inner () 1) (DEFUN outer () (mid) (DEFUN inner () 6) (mid)) (outer)", "",
       "6"},
      {"a parameter named like a form is read as the head",
       "(DEFUN f (IF) (IF 1 2)) (f 5)", kUnknown + "5\n", "<nil>"},
      {"a local FOR variable named like a form too",
       "(DEFUN f () (FOR LOG 0 1 (LOG 1))) (f)", kUnknown + "0\n", "<nil>"},
      {"a global macro redefined between calls", "(DEFUN g () 1) (g) (DEFUN g () 2) (g)", "", "2"},
      {"a head run as a form, then made a variable", "(DEFUN f () (LOG 1)) (f) (SET LOG 2) (f)",
       "  [LOG] 1 \n" + kUnknown + "2\n", "<nil>"},
      {"an operand's head run as a form, then made a variable",
       "(DEFUN f () (+ 0 (- 10 3))) (LOG (f)) (SET - 1) (f)", "  [LOG] 7 \n" + kUnknown + "1\n", "0"},
      {"a parameter named like an operand's head", "(DEFUN f (MAX) (+ 0 (MAX 4 9))) (LOG (f 2)) (f)",
       kUnknown + "2\n  [LOG] 0 \n", "9"},
  }, true);
}

// Forms whose value is read as integer give the same integer as their value
// read as integer, a missing operand included.
TEST(Eval, IntegerReadingsOfForms) {
  // Each row adds a form's value to a number, so the form is read as an integer. A missing branch
  // or a text counts as 0, as in (+ (IF 0 5) 1) giving 1. FOR's value is its last body value: for
  // i from 0 to 2, (* i 10) ends at 20, and 20 + 1 gives 21.
  expectCases({
      {"IF's branch", "(+ (IF 1 5 6) (IF 0 5 6))", "", "11"},
      {"IF without a chosen branch", "(+ (IF 0 5) 1)", "", "1"},
      {"IF choosing a text", "(+ (IF 1 \"a\") 1)", "", "1"},
      {"COND's clause and no clause", "(+ (COND (1 3)) (COND (0 3)))", "", "3"},
      {"DO's last form", "(+ (DO (LOG x) 4) 1)", "  [LOG] x \n", "5"},
      {"a macro's last body form", "(DEFUN t () 1 \"x\") (DEFUN n () \"x\" 8) (+ (t) (n))", "", "8"},
      {"an operand missing deeper down", "(+ (- 5) (+ (SET y) 2))", "", "2"},
      {"SET's value", "(+ (SET y 4) y)", "", "8"},
      {"a form that yields no integer", "(+ (LOG a) 1)", "  [LOG] a \n", "1"},
      {"FOR's last body value", "(+ (FOR i 0 3 (* i 10)) 1)", "", "21"},
      {"FOR ending on a text", "(+ (FOR i 0 2 \"a\") 1)", "", "1"},
      {"FOR ended by BREAK: the breaking form's value", "(+ (FOR i 0 5 i (IF (== i 2) (BREAK))) 1)", "", "1"},
      {"FOR without passes", "(+ (FOR i 0 0 5) 1)", "", "1"},
  }, true);
}

// A node compiled while a name is no variable, or while a scope outside the
// reading one holds it, reads the variable the name is now.
TEST(Eval, NamesThatBecomeVariablesAfterTheirNodeRan) {
  // Each script reads a name once before it becomes a variable and again after. The second read
  // must see the new variable, for example lateA unset and then set to 5, so (+ lateA 1) gives 6.
  // In the lateD row the FOR adds 1 on pass 0, then SET makes a local 7, so r = 1 + 7 = 8.
  expectCases({
      {"a global made after a macro body read the name", "(DEFUN f () (+ lateA 1)) (f) (SET lateA 5) (f)", "",
       "6"},
      {"a caller's local made after the first read", "(DEFUN f () (+ lateB 1)) (DEFUN g () (f) (SET lateB 5) (f)) (g)",
       "", "6"},
      {"an own local hides the global read before", "(SET lateC 1) (DEFUN f (p) (+ lateC 0) (SET lateC 7) (+ lateC 0)) "
       "(DEFUN g () (f 0)) (g)", "", "7"},
      {"the same node, once before and once after the own local",
       "(SET lateD 1) (DEFUN f (p) (SET r 0) (FOR i 0 2 (SET r (+ r (+ lateD 0))) (IF (== i 0) (SET lateD 7))) r) "
       "(DEFUN g () (f 0)) (g)", "", "8"},
      {"a nearer parameter on another call", "(SET lateE 1) (DEFUN r () (+ lateE 0)) (DEFUN s (lateE) (r)) "
       "(+ (* 10 (r)) (s 5))", "", "15"},
      {"an IF condition and a SET value", "(DEFUN f () (SET out (IF lateF (+ lateG 0) 9))) (f) (SET lateF 1) "
       "(SET lateG 3) (f)", "", "3"},
      {"a macro argument", "(DEFUN id (v) v) (DEFUN f () (id lateH)) (f) (SET lateH 4) (f)", "", "4"},
  }, true);
}

// Each form that list nodes compile into their own code (two-operand integer
// forms, IF, SET, macro calls) does exactly what the same form does when its
// head is computed: the operands read in the same order, the same missing
// operands, the same value in every reading and scope.
TEST(Eval, CompiledFormsActAsTheirComputedHeads) {
  // A form to try: head is the name written first in the list, operands the rest of it, which may
  // be empty.
  struct Case {
    const char* head;
    const char* operands;
  };
  // Operands use the prelude's variables a, b and g, the never-set names u and z, texts, LOG calls
  // whose output shows the order of evaluation, and missing or surplus operands.
  const Case forms[] = {
      {"+", "a 2"}, {"-", "g b"}, {"*", "a (- b 1)"}, {"==", "a 4"}, {"!=", "a 4"}, {">", "g a"}, {"<", "g a"},
      {"<=", "a a"}, {">=", "b a"}, {"MIN", "g (LOG b)"}, {"MAX", "u -3"}, {"+", "a"}, {"+", "1 2 3"},
      {"+", "\"q\" 1"}, {"-", "(LOG 1) (LOG 2)"}, {"+", ""},
      {"IF", "1 2 3"}, {"IF", "0 2 3"}, {"IF", "0 2"}, {"IF", "a \"yes\" 0"}, {"IF", "(< a b) (LOG a) (LOG b)"},
      {"IF", "1"}, {"IF", ""}, {"IF", "u 1 (- a b)"},
      {"SET", "z 4"}, {"SET", "z"}, {"SET", "a (+ a 1)"}, {"SET", "(x) 4"}, {"SET", "z \"q\""}, {"SET", "g u"},
      {"f", "1 2"}, {"f", "a"}, {"f", "b 2 (LOG 3)"}, {"f", ""},
  };
  // Where the form stands: its value, its integer reading, a macro body with
  // callers around it, a loop that visits it again, DO's earlier forms.
  const std::string places[] = {
      "@",
      "(+ 0 @)",
      "(DEFUN inner (a) @) (DEFUN outer (b) (inner 7)) (outer 9)",
      "(DEFUN inner (a) (+ 0 @)) (DEFUN outer (b) (inner 7)) (outer 9)",
      "(SET n 0) (FOR i 0 3 (SET n (+ n @))) n",
      "(DO @ z)",
  };
  // Sets g to 5, b to 2 and a to 4, and defines f to add its two parameters. Both the written run
  // and the computed run start with this.
  const std::string prelude = "(SET g 5) (SET b 2) (SET a 4) (DEFUN f (p q) (+ p q)) ";
  for (const Case& form : forms) {
    // With no operands the separator is empty, so the written form is "(+)" rather than "(+ )".
    const std::string separator = *form.operands ? " " : "";
    // For example head "+" with operands "a 2" gives (+ a 2) here and ("+" a 2) on the next line,
    // where the head is a quoted atom and so is read as a value.
    const std::string written = std::string("(") + form.head + separator + form.operands + ")";
    const std::string computed = std::string("(\"") + form.head + "\"" + separator + form.operands + ")";
    for (const std::string& place : places) {
      // Substitutes the node for the single '@' of a place. For example "(+ 0 @)" with (+ a 2)
      // becomes "(+ 0 (+ a 2))", with the prelude placed in front.
      auto in = [&](const std::string& node) {
        std::string script = place;
        script.replace(script.find('@'), 1, node);
        return prelude + script;
      };
      // Two separate harnesses, so the SETs and DEFUNs of the written run cannot change what the
      // computed run sees.
      ScriptHarness harness;
      ScriptResult asWritten = harness.run(in(written));
      ScriptHarness again;
      ScriptResult throughHead = again.run(in(computed));
      // Only the two runs are compared with each other, not with fixed text, so each form and
      // place pair needs no listed result.
      EXPECT_EQ(asWritten.console, throughHead.console) << in(written);
      EXPECT_EQ(describe(asWritten.value), describe(throughHead.value)) << in(written);
    }
  }
}

TEST(Eval, SetScopeRule) {
  // SET scope: at top level SET creates a global. Inside a macro it writes the variable only when
  // the immediate parent scope has one, and that parent is checked before the macro's own
  // parameter. Otherwise the variable stays local to the call. A SET with no value stores nothing,
  // so x still reads as its own text.
  expectCases({
      {"global SET creates", "(SET x 5)", "", "5"},
      {"a macro's SET of an unknown name stays local", "(DEFUN f () (SET g 1)) (f) g",
       "  [AST] Bound macro 'f'.\n", "\"g\""},
      {"a macro's SET writes its caller's variable", "(SET g 0) (DEFUN f () (SET g 1)) (f) g",
       "  [AST] Bound macro 'f'.\n", "1"},
      {"only the immediate parent is written", "(SET v 1) (DEFUN b () (SET v 9)) (DEFUN a () (b)) (a) v",
       "  [AST] Bound macro 'b'.\n  [AST] Bound macro 'a'.\n", "1"},
      {"the parent wins over the own parameter", "(SET p 5) (DEFUN f (p) (SET p 1) p) (LOG (f 7) p)",
       "  [AST] Bound macro 'f'.\n  [LOG] 7 1 \n", "<nil>"},
      {"a missing value stores nothing", "(SET x) x", "", "\"x\""},
  });
}

TEST(Eval, StructAndNew) {
  // Shared definition text; the STRUCT line is expected first in every row that uses it.
  const std::string point = "(STRUCT Point (x y)) ";
  const std::string defined = "  [AST] Defined Struct Architecture 'Point'.\n";
  // NEW p Point 1 2 makes ordinary variables p.x and p.y from the values in field order. Fields
  // with no value are not created, so p.y logs as its own name. The last row shows that a struct
  // defined at top level is not found from inside a macro call.
  expectCases({
      {"fields without values are not created", point + "(NEW p Point 1) (LOG p.x p.y)",
       defined + "  [AST] Instantiated 'Point' mapped to namespace 'p'.\n  [LOG] 1 p.y \n", "<nil>"},
      {"field variables are ordinary variables", point + "(NEW p Point 1 2) (SET p.y 3) (+ p.x p.y)",
       defined + "  [AST] Instantiated 'Point' mapped to namespace 'p'.\n", "4"},
      {"an unknown struct is silent", "(NEW p Nope 1)", "", "<nil>"},
      {"structs are not looked up the chain", point + "(DEFUN f () (NEW q Point 1)) (f)",
       defined + "  [AST] Bound macro 'f'.\n", "<nil>"},
  });
}

TEST(Eval, DoIfCond) {
  // A condition is true when it reads as a nonzero integer, so -1 is true and text is false. A
  // COND clause with fewer than two elements is skipped without being evaluated, atoms among its
  // clauses are ignored, and elements after a clause's value are never run.
  expectCases({
      {"DO yields its last value", "(DO 1 2)", "", "2"},
      {"empty DO", "(DO)", "", "<nil>"},
      {"IF needs then only when true", "(IF 0)", "", "<nil>"},
      {"IF 1 without then", "(IF 1)", "", "<nil>"},
      {"the condition keeps its effects", "(IF (LOG x))", "  [LOG] x \n", "<nil>"},
      {"negative is true", "(IF -1 1 2)", "", "1"},
      {"text is false", "(IF \"a\" 1 2)", "", "2"},
      {"operands after else are ignored", "(IF 1 1 2 (LOG no))", "", "1"},
      {"COND skips short clauses unevaluated", "(COND (0 1) ((LOG x)) (1 7))", "", "7"},
      {"COND ignores atoms and extra elements", "(COND 5 (1 2 (LOG no)))", "", "2"},
      {"COND with no choice", "(COND (0 1))", "", "<nil>"},
  });
}

TEST(Eval, Loops) {
  // FOR counts from its start up to, not including, its end, and leaves the variable at end minus
  // one. The counter is kept apart from the variable, so SET i 10 in the body does not change the
  // number of passes. BREAK stops only the innermost loop, even when raised inside a called macro.
  // A BREAK outside any loop is cleared by the next loop's first pass.
  expectCases({
      {"WHILE re-reads its condition", "(SET i 0) (WHILE (< i 3) (SET i (+ i 1))) i", "", "3"},
      {"WHILE yields the empty value", "(SET i 0) (WHILE (< i 1) (SET i 5))", "", "<nil>"},
      {"BREAK inside a DO lets the DO finish", "(WHILE 1 (DO (BREAK) (LOG x)))", "  [LOG] x \n", "<nil>"},
      {"FOR is exclusive and leaves to-1", "(FOR i 0 3 (LOG i)) i", "  [LOG] 0 \n  [LOG] 1 \n  [LOG] 2 \n", "2"},
      {"FOR with no pass creates nothing", "(FOR i 3 3 (LOG i)) i", "", "\"i\""},
      {"FOR needs three operands", "(FOR i 0)", "", "<nil>"},
      {"FOR yields the last body value", "(FOR i 0 3 (* i 10))", "", "20"},
      {"a nested FOR's text reaches the outer one's value", "(FOR i 0 2 (FOR j 0 2 \"t\"))", "", "\"t\""},
      {"CONTINUE skips the rest of a pass", "(FOR i 0 3 (IF (== i 1) (CONTINUE)) (LOG i))",
       "  [LOG] 0 \n  [LOG] 2 \n", "<nil>"},
      {"the counter is separate from the variable", "(FOR i 0 2 (SET i 10) (LOG i))",
       "  [LOG] 10 \n  [LOG] 10 \n", "<nil>"},
      {"BREAK ends only the inner loop", "(FOR i 0 2 (FOR j 0 5 (IF (== j 1) (BREAK)) (LOG i j)))",
       "  [LOG] 0 0 \n  [LOG] 1 0 \n", "<nil>"},
      {"BREAK from a macro ends the caller's loop", "(DEFUN stop () (BREAK)) (FOR i 0 5 (LOG i) (stop))",
       "  [AST] Bound macro 'stop'.\n  [LOG] 0 \n", "<nil>"},
      {"a stray BREAK is cleared by the next pass", "(BREAK) (FOR i 0 2 (LOG i))",
       "  [LOG] 0 \n  [LOG] 1 \n", "<nil>"},
      // The counter, a call's fifth variable, lives where the variables the body makes move it.
      {"a call's counter while its body makes variables",
       "(DEFUN f () (SET a 0) (SET b 0) (SET c 0) (SET d 0) "
       "(FOR i 0 3 (SET e1 i) (SET e2 i) (SET e3 i) (SET e4 i) (SET e5 i) (SET a (+ a i))) (+ a (* 10 e5))) (f)",
       "  [AST] Bound macro 'f'.\n", "23"},
  });
}

TEST(Eval, ExitAndLog) {
  // After EXIT nothing else in the run is evaluated. A FOR finishes only the body form that
  // halted, so (LOG i) for i = 1 never prints. LOG writes each operand followed by a space; the
  // empty list is written as <nil>.
  expectCases({
      {"EXIT halts the rest of the run", "(LOG a) (EXIT) (LOG 1)",
       "  [LOG] a \n[SYS] Execution halted by EXIT.\n", "<nil>"},
      {"FOR ends after the body form that halted",
       "(FOR i 0 5 (IF (== i 1) (EXIT)) (LOG i))", "  [LOG] 0 \n[SYS] Execution halted by EXIT.\n", "<nil>"},
      {"LOG alone", "(LOG)", "  [LOG] \n", "<nil>"},
      {"LOG text forms", "(SET n -3) (LOG t= 5 n \"a b\" ())", "  [LOG] t= 5 -3 a b <nil> \n", "<nil>"},
  });
}

TEST(Eval, MessagesCarryTheirColours) {
  // Colour 196 marks unknown symbols, the EXIT message and the nesting limit, 46 marks LOG lines
  // and 28 marks AST messages. The AST messages end their newline before the reset, while the
  // others reset first and then end the line.
  const std::string red = colour(196), green = colour(46), info = colour(28), reset = kReset;
  const struct {
    const char* script;
    std::string raw;
  } cases[] = {
      {"(nope)", red + "  [!] Unknown Symbol: nope" + reset + "\n"},
      {"(LOG 1)", green + "  [LOG] 1 " + reset + "\n"},
      {"(EXIT)", red + "[SYS] Execution halted by EXIT." + reset + "\n"},
      {"(DEFUN f ())", info + "  [AST] Bound macro 'f'.\n" + reset},
      {"(STRUCT S (a))", info + "  [AST] Defined Struct Architecture 'S'.\n" + reset},
      {"(STRUCT S (a)) (NEW s S)", info + "  [AST] Defined Struct Architecture 'S'.\n" + reset + info +
                                       "  [AST] Instantiated 'S' mapped to namespace 's'.\n" + reset},
  };
  // Checks raw output, the text before colours are stripped, which the other tests never see.
  for (const auto& c : cases) {
    ScriptHarness harness;
    EXPECT_EQ(harness.run(c.script).raw, c.raw) << c.script;
  }
}

TEST(Eval, HaltFlagStopsEveryRun) {
  // A single harness: the halt raised by EXIT in the first run must still hold for the second.
  ScriptHarness harness;
  harness.run("(EXIT)");
  ScriptResult r = harness.run("(LOG 1) (SET x 1)");
  EXPECT_EQ(r.console, "");
  EXPECT_TRUE(r.value.isEmpty());
  // The flag stays raised until it is cleared; without this line the check below would also run
  // nothing.
  stopExecution.clear();
  // x still reads as its own text, which shows that the SET in the halted run never ran.
  EXPECT_EQ(describe(harness.run("x").value), "\"x\"") << "nothing ran while halted";
}

TEST(Eval, HaltFromAnotherThreadEndsAnEndlessLoop) {
  ScriptHarness harness;
  // The halter raises the flag from outside after about 50 ms. The WHILE 1 loop never ends by
  // itself, so the run can only stop if the loop checks the flag.
  std::thread halter([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stopExecution.raise();
  });
  ScriptResult r = harness.run("(WHILE 1 (SET x 1)) (LOG after)");
  halter.join();
  // The empty console shows the run unwound without reaching (LOG after).
  EXPECT_EQ(r.console, "");
}

// A halt raised while a form's head is read leaves no form to run: the
// empty head is not reported as an unknown symbol.
TEST(Eval, HaltWhileReadingTheHeadRunsNothing) {
  ScriptHarness harness;
  // (EXIT) is evaluated as the head of the first form, so the halt comes before there is any form
  // to dispatch.
  ScriptResult r = harness.run("((EXIT) 1) (LOG after)");
  EXPECT_EQ(r.console.find("Unknown Symbol"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("[LOG] after"), std::string::npos) << r.console;
}

TEST(Eval, MacroBodyOutlivesTheRunThatDefinedIt) {
  ScriptHarness harness;
  // This run ends with the macro defined; the next runs use a new script tree each time.
  harness.run("(DEFUN twice (a) (LOG (* a 2)) (* a 2))");
  // The first run's tree is gone; the body must still be whole, on any thread.
  EXPECT_EQ(harness.run("(twice 4)").console, "  [LOG] 8 \n");
  std::string fromThread;
  // describe runs on the thread and its text is copied into fromThread; join before the check
  // makes that write visible here.
  std::thread t([&] { fromThread = describe(harness.run("(twice 5)").value); });
  t.join();
  EXPECT_EQ(fromThread, "10");
}

// Runs that would overflow the stack end in one message and unwind the whole run.
TEST(Eval, NestingLimitEndsTheRunWithAMessage) {
  // 100000 copies of "(+ 1 " around a final 1 and 100000 closing parens. Without the limit the
  // value would be 100001.
  const std::string deepSum = [] {
    std::string s;
    for (int i = 0; i < 100000; ++i) s += "(+ 1 ";
    return s + "1" + std::string(100000, ')');
  }();
  const struct {
    const char* why;
    std::string script;
  } cases[] = {
      {"endless recursion", "(DEFUN f () (f)) (f) (LOG after)"},
      {"recursion that would branch forever", "(DEFUN f () (f) (f)) (f) (LOG after)"},
      {"a hundred thousand nested forms", deepSum + " (LOG after)"},
  };
  for (const auto& c : cases) {
    ScriptHarness harness;
    // Each case runs once on the test's own thread and once on a new thread, with the same harness
    // for both.
    for (bool onThread : {false, true}) {
      ScriptResult r;
      if (onThread) {
        std::thread t([&] { r = harness.run(c.script); });
        t.join();
      } else {
        r = harness.run(c.script);
      }
      const std::string tooDeep = "[!] Nesting too deep";
      // The message must appear in red in the raw output; the next check uses find == rfind, which
      // alone would also pass with no message at all.
      EXPECT_NE(r.raw.find(colour(196) + tooDeep), std::string::npos) << c.why;
      EXPECT_EQ(r.console.find(tooDeep), r.console.rfind(tooDeep)) << c.why << ": one message per run";
      EXPECT_EQ(r.console.find("[LOG] after"), std::string::npos) << c.why << ": the run unwinds";
      EXPECT_EQ(r.console.find("Unknown Symbol"), std::string::npos) << c.why << ": unwinding names no symbol";
      // Checks that the limit leaves no halt or depth state behind: a plain LOG in the next run
      // still prints.
      EXPECT_EQ(harness.run("(LOG ok)").console, "  [LOG] ok \n") << c.why << ": the next run is unaffected";
    }
  }
}

TEST(Eval, NestingBelowTheLimitIsUntouched) {
  std::string s;
  // N = kMaxEvalDepth - 10 nested "(+ 1 " around 0 give the value N, 10 levels below the limit.
  for (int i = 0; i < kMaxEvalDepth - 10; ++i) s += "(+ 1 ";
  s += "0" + std::string(kMaxEvalDepth - 10, ')');
  ScriptHarness harness;
  ScriptResult r = harness.run(s);
  EXPECT_EQ(r.console, "");
  EXPECT_EQ(describe(r.value), std::to_string(kMaxEvalDepth - 10));
}

// Scripts on several threads share the global scope and the loop flags.
TEST(Eval, ConcurrentRunsShareTheGlobalScope) {
  ScriptHarness harness;
  // bump adds its operand to the global total and ends with a RANDOM call, so the threads also
  // draw from the random source at the same time.
  harness.run("(SET total 0) (DEFUN bump (n) (SET total (+ total n)) (RANDOM 1 6))");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] { runLISP("(FOR i 0 300 (bump 1) (DEFUN tmp () 1) (IF (== i 5) (CONTINUE)))"); });
  for (std::thread& t : threads) t.join();
  int64_t total = intOf(harness.run("total").value);
  EXPECT_GT(total, 0);
  // Four threads of 300 passes give at most 1200. The test does not require exactly 1200, because
  // the read and write of total in (SET total (+ total n)) on different threads may overlap.
  EXPECT_LE(total, 1200);
}

// Threads keep their own record of the global macros they call; a definition
// on another thread reaches them at their next call, and a macro replaced
// under a running call stays whole for that call.
TEST(Eval, MacrosRedefinedWhileOtherThreadsCallThem) {
  ScriptHarness harness;
  // check sets bad to 1 if f ever returns something other than 1 or 2, the only two bodies the
  // definer installs.
  harness.run("(DEFUN f () 1) (SET bad 0) (DEFUN check (r) (IF (AND (!= r 1) (!= r 2)) (SET bad 1)))");
  std::atomic<bool> done{false};
  std::thread definer([&] {
    // The definer switches f 300 times between a body returning 1 and one returning 2 through DO.
    for (int i = 0; i < 300; ++i) runLISP(i % 2 ? "(DEFUN f () 1)" : "(DEFUN f () (DO 2))");
    done = true;
  });
  std::vector<std::thread> callers;
  for (int t = 0; t < 3; ++t) {
    callers.emplace_back([&] {
      while (!done) runLISP("(check (f))");
    });
  }
  // The definer is joined first, so done is set before the callers are joined and their loops end.
  definer.join();
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(describe(harness.run("bad").value), "0");
  // The new definition is made after every thread has stopped; a new thread must still see it, not
  // an earlier one.
  harness.run("(DEFUN f () 3)");
  std::string seen;
  std::thread late([&] { seen = describe(runLISP("(f)")); });
  late.join();
  EXPECT_EQ(seen, "3");
}

// A thread that has called a global macro, and so keeps it, calls the new
// definition once another thread has replaced it.
TEST(Eval, AThreadThatCalledAMacroCallsItsRedefinition) {
  ScriptHarness harness;
  harness.run("(DEFUN f () 1) (DEFUN g () 10)");
  // calledOnce tells the main thread the first call is done; redefined tells the caller that f now
  // returns 2.
  std::promise<void> calledOnce, redefined;
  std::string first, second;
  std::thread caller([&] {
    // The first call uses f and g, so the caller thread keeps both and expects 1 + 10 = 11.
    first = describe(runLISP("(+ (f) (g))"));
    calledOnce.set_value();
    redefined.get_future().wait();
    second = describe(runLISP("(+ (f) (g))"));
  });
  calledOnce.get_future().wait();
  // Only f is redefined; g is left as it was, so the second call must add the new f to the same g.
  harness.run("(DEFUN f () 2)");
  redefined.set_value();
  caller.join();
  EXPECT_EQ(first, "11");
  // 2 + 10: the thread that kept f calls its new definition, while g, unchanged, still gives 10.
  EXPECT_EQ(second, "12");
}

}  // namespace
