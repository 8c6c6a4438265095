// Tests of the arithmetic, comparison and value forms.
#include "forms_arith.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "script_run.h"
#include "state.h"
#include "testing/script_harness.h"

namespace {

// One script run: why names the case in failure output, value is describe() of the result, console
// the exact output, empty unless given.
struct ValueCase {
  const char* why;
  std::string script;
  std::string value;
  std::string console = "";
};

void expectValues(const std::vector<ValueCase>& cases) {
  for (const ValueCase& c : cases) {
    // Each case is run through its own ScriptHarness.
    ScriptHarness harness;
    ScriptResult r = harness.run(c.script);
    EXPECT_EQ(describe(r.value), c.value) << c.why << ": " << c.script;
    EXPECT_EQ(r.console, c.console) << c.why << ": " << c.script;
  }
}

// The extremes of int64_t in decimal, spliced into scripts to probe wrapping.
const std::string kMin = "-9223372036854775808";
const std::string kMax = "9223372036854775807";

// Results wrap modulo 2^64: MAX + 1 is MIN and MAX · 2 is −2; division truncates toward zero and
// the remainder takes the dividend's sign, so (MOD 7 -2) is 1.
TEST(Arithmetic, WrapsAndTruncates) {
  expectValues({
      {"sum", "(+ 2 3)", "5"},
      {"difference", "(- 2 3)", "-1"},
      {"product", "(* -4 3)", "-12"},
      {"sum wraps", "(+ " + kMax + " 1)", kMin},
      {"difference wraps", "(- " + kMin + " 1)", kMax},
      {"product wraps", "(* " + kMax + " 2)", "-2"},
      {"division truncates", "(/ 7 2)", "3"},
      {"toward zero", "(/ -7 2)", "-3"},
      {"remainder takes the dividend's sign", "(% -7 2)", "-1"},
      {"MOD is %", "(MOD 7 -2)", "1"},
      {"most negative / -1", "(/ " + kMin + " -1)", kMin},
      {"most negative % -1", "(% " + kMin + " -1)", "0"},
      {"ABS of the most negative", "(ABS " + kMin + ")", kMin},
      {"ABS", "(ABS -5)", "5"},
      {"texts read as 0", "(+ abc 4)", "4"},
  });
}

// Every dividend would log x if evaluated, and the expected empty console shows it was not; the
// text y reads as 0, a zero divisor. The last case shows b logged before a.
TEST(Arithmetic, DivisionByZeroSkipsTheDividend) {
  expectValues({
      {"division", "(/ (LOG x) 0)", "0"},
      {"remainder", "(% (LOG x) 0)", "0"},
      {"MOD by a text", "(MOD (LOG x) y)", "0"},
      {"divisor read first", "(/ (LOG a) (DO (LOG b) 1))", "0", "  [LOG] b \n  [LOG] a \n"},
  });
}

// <nil> is the empty value as describe shows it; AND and OR yield a value when their first operand
// alone decides.
TEST(Arithmetic, MissingOperandsYieldTheEmptyValue) {
  expectValues({
      {"no negation", "(- 5)", "<nil>"},
      {"sum", "(+ 1)", "<nil>"},
      {"division", "(/ 5)", "<nil>"},
      {"division with divisor but no dividend", "(/)", "<nil>"},
      {"comparison", "(== 1)", "<nil>"},
      {"AND deciding needs no second operand", "(AND 0)", "0"},
      {"AND that needs it", "(AND 1)", "<nil>"},
      {"OR deciding", "(OR 1)", "1"},
      {"OR that needs it", "(OR 0)", "<nil>"},
      {"NOT", "(NOT)", "<nil>"},
      {"MAP with four", "(MAP 1 2 3 4)", "<nil>"},
      {"CONSTRAIN with two", "(CONSTRAIN 1 2)", "<nil>"},
      {"RANDOM with one", "(RANDOM 1)", "<nil>"},
      {"MIN", "(MIN 1)", "<nil>"},
  });
}

// (== a b) is 1 because undefined names both read 0, and likewise x reads 0, so (NOT x) is 1.
TEST(Comparison, AndLogic) {
  expectValues({
      {"equal", "(== 3 3)", "1"},
      {"undefined names both read 0", "(== a b)", "1"},
      {"not equal", "(!= 3 4)", "1"},
      {"greater", "(> 3 4)", "0"},
      {"less", "(< 3 4)", "1"},
      {"at least", "(>= 4 4)", "1"},
      {"at most", "(<= 5 4)", "0"},
      {"AND short-circuits", "(AND 0 (LOG x))", "0"},
      {"OR short-circuits", "(OR 1 (LOG x))", "1"},
      {"AND of two truths", "(AND -1 7)", "1"},
      {"OR second operand", "(OR 0 0)", "0"},
      {"NOT", "(LOG (NOT 5) (NOT 0) (NOT x))", "<nil>", "  [LOG] 0 1 1 \n"},
      {"MIN and MAX", "(LOG (MIN 3 -2) (MAX 3 -2))", "<nil>", "  [LOG] -2 3 \n"},
  });
}

// (MAP 2 0 10 100 0) gives 2 · (0 − 100) = −200, / 10 = −20, 100 − 20 = 80. In the LOG case each
// LOG yields the empty value, read as 0, so the input bounds are equal and MAP gives 0.
TEST(ValueForms, MapAndConstrain) {
  expectValues({
      {"rescale", "(MAP 512 0 1023 0 255)", "127"},
      {"equal input bounds give 0, not outMin", "(MAP 5 3 3 50 100)", "0"},
      {"extrapolates", "(MAP 20 0 10 0 100)", "200"},
      {"reversed output range", "(MAP 2 0 10 100 0)", "80"},
      {"MAP reads all five in order", "(MAP (LOG 1) (LOG 2) (LOG 3) (LOG 4) (LOG 5))", "0",
       "  [LOG] 1 \n  [LOG] 2 \n  [LOG] 3 \n  [LOG] 4 \n  [LOG] 5 \n"},
      {"above", "(CONSTRAIN 15 0 10)", "10"},
      {"below", "(CONSTRAIN -5 0 10)", "0"},
      {"inside", "(CONSTRAIN 5 0 10)", "5"},
      {"low above high: the low test comes first", "(CONSTRAIN 7 10 5)", "10"},
      {"low above high, value above both", "(CONSTRAIN 12 10 5)", "5"},
  });
}

TEST(ValueForms, RandomStaysInItsRange) {
  // (RANDOM 5 1) has count 1 − 5 + 1 = −3, so it yields 0; both wide ranges wrap their count to 0
  // or below.
  expectValues({
      {"a single value", "(RANDOM 4 4)", "4"},
      {"an empty range", "(RANDOM 5 1)", "0"},
      {"the whole 64-bit range is too wide", "(RANDOM " + kMin + " " + kMax + ")", "0"},
      {"a range wider than the positive integers", "(RANDOM -1 " + kMax + ")", "0"},
  });
  ScriptHarness harness;
  std::set<int64_t> seen;
  // Three hundred draws from six values make missing any one very unlikely, and the set must equal
  // exactly 1 to 6.
  for (int i = 0; i < 300; ++i) seen.insert(intOf(harness.run("(RANDOM 1 6)").value));
  EXPECT_EQ(seen, (std::set<int64_t>{1, 2, 3, 4, 5, 6})) << "both bounds included, nothing outside";
  // A single value at MAX has count 1, so the offset must be 0 and the result MAX itself.
  int64_t near = intOf(harness.run("(RANDOM " + kMax + " " + kMax + ")").value);
  EXPECT_EQ(std::to_string(near), kMax);
}

TEST(ValueForms, RandomIsSafeAcrossThreads) {
  ScriptHarness harness;
  std::vector<std::thread> threads;
  std::atomic<int> outside{0};
  // Four threads run scripts through runLISP at once; a result outside −3 to 3 is counted.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        int64_t v = intOf(runLISP("(RANDOM -3 3)"));
        if (v < -3 || v > 3) ++outside;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(outside.load(), 0);
}

TEST(ValueForms, MillisIsTheWallClockModulo2To31Minus1) {
  auto nowMod = [] {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return ms % 2147483647;
  };
  ScriptHarness harness;
  int64_t before = nowMod();
  int64_t first = intOf(harness.run("(MILLIS)").value);
  int64_t after = nowMod();
  // Should the modulus wrap between the two clock readings, the bounds check could not hold, so
  // the test is skipped instead.
  if (after < before) GTEST_SKIP() << "the clock wrapped during the test";
  EXPECT_GE(first, before);
  EXPECT_LE(first, after);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int64_t second = intOf(harness.run("(MILLIS)").value);
  if (second < first) GTEST_SKIP() << "the clock wrapped during the test";
  // At least the 100 ms slept must pass between the readings; 5000 ms is a generous ceiling for a
  // slow machine.
  EXPECT_GE(second - first, 100);
  EXPECT_LT(second - first, 5000);
}

TEST(ValueForms, FirstAndSecondOfASensorTuple) {
  ScriptHarness harness;
  // h is set to 61 so the tuple (-4 h) shows an atom naming a variable being read.
  harness.run("(SET h 61)");
  // Builds a SensorTuple from reply text by tokenizing it and parsing one node, as a reply from
  // the board would be held.
  auto tuple = [](std::string_view reply) {
    Tokens tokens = tokenize(reply);
    return Value(SensorTuple{parse(tokens)});
  };
  const struct {
    const char* reply;
    int64_t first, second;
  } cases[] = {
      {"(23 45)", 23, 45},
      {"(23.5 40)", 0, 40},  // a decimal is a text
      {"(7)", 7, 0},         // too short for SECOND
      {"(-4 h)", -4, 61},    // an item naming a variable reads it
      {"((SET h 1) (+ 1 2))", 0, 0},  // list items are node text, never run
      {"()", 0, 0},
      {"23", 0, 0},  // not a list
  };
  for (const auto& c : cases) {
    Value v = tuple(c.reply);
    EXPECT_EQ(sensorTupleItem(v, 0, *globalEnv), c.first) << c.reply;
    EXPECT_EQ(sensorTupleItem(v, 1, *globalEnv), c.second) << c.reply;
  }
  EXPECT_EQ(sensorTupleItem(Value(int64_t{5}), 0, *globalEnv), 0);
  // (FIRST) gives 0, not <nil>, because a missing operand becomes 0 for FIRST and SECOND.
  expectValues({
      {"an integer is no tuple", "(FIRST 5)", "0"},
      {"no operand", "(FIRST)", "0"},
      {"the empty value is no tuple", "(SECOND ())", "0"},
  });
}

}  // namespace
