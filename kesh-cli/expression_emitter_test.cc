// Tests of the expression emitter: atoms, forms, warnings and C string escaping.
#include <gtest/gtest.h>

#include "transpile_messages.h"
#include "translation_test_util.h"

namespace {

using Lines = std::vector<std::string>;

// One table row: the script whose last form is the expression under test, the C text
// emitExpression must return for it, and the warnings it must report.
struct Case {
  std::string script;  ///< context forms, then the expression as the last form
  // The exact C text expected; "0" wherever the emitter substituted zero for something it could
  // not translate.
  std::string text;
  // Compared as a whole list in order, so an empty list asserts that no warning at all was given.
  Lines warnings;
};

// Checks text and warnings separately and tags each failure with the script, so a bad row in a
// table can be found. EXPECT rather than ASSERT lets every remaining row still run.
void check(const Case& c) {
  Emitted e = emitExpression(c.script);
  EXPECT_EQ(e.text, c.text) << c.script;
  EXPECT_EQ(e.warnings, c.warnings) << c.script;
}

// Callers pass the symbol already quoted, e.g. unknown("\"q\"") yields the warning for the bare
// symbol q.
std::string unknown(std::string_view q) { return "Unknown symbol " + std::string(q) + " in expression \u2014 substituted 0"; }

// Formats msg::kMissingArguments at run time with the function name, the count given and the
// parameter count, so the test follows whatever wording that message holds; e.g. (g) on a
// one-parameter g gives missing("\"G\"", 0, 1).
std::string missing(std::string_view name, size_t given, size_t params) {
  return fmt::format(fmt::runtime(msg::kMissingArguments), name, given, params);
}
// The same for too many arguments: (square 1 q (SET q 2)) on one parameter gives
// extra("\"SQUARE\"", 3, 1).
std::string extra(std::string_view name, size_t given, size_t params) {
  return fmt::format(fmt::runtime(msg::kExtraArguments), name, given, params);
}

// Decimal numbers lose leading zeros and a plus sign, and -0 becomes 0; the signed 64-bit limits
// pass, one past the maximum is an unknown symbol. Hex allows a sign after the prefix ("0X-10" is
// -16) and must fit signed 32 bits, so 0x7FFFFFFF passes and 0x80000000 does not. Decimals keep
// their written digits, an exponent or a second point is rejected, a string atom gives 0 silently,
// and a5 is an analog pin while A alone is not a symbol.
TEST(ExpressionEmitter, Atoms) {
  const Case cases[] = {
      {"007", "7", {}},
      {"-12", "-12", {}},
      {"+5", "5", {}},
      {"-0", "0", {}},
      {"9223372036854775807", "9223372036854775807", {}},
      {"-9223372036854775808", "-9223372036854775808", {}},
      {"9223372036854775808", "0", {unknown("\"9223372036854775808\"")}},
      {"\"text\"", "0", {}},
      {"0x1F", "31", {}},
      {"0X-10", "-16", {}},
      {"0x7FFFFFFF", "2147483647", {}},
      {"0x80000000", "0", {unknown("\"0x80000000\"")}},
      {"0x", "0", {unknown("\"0x\"")}},
      {"3.14", "3.14", {}},
      {".5", ".5", {}},
      {"1.50", "1.50", {}},
      {"1e3", "0", {unknown("\"1e3\"")}},
      {"1.2.3", "0", {unknown("\"1.2.3\"")}},
      {"a5", "A5", {}},
      {"A", "0", {unknown("\"A\"")}},
      {"Ab1", "0", {unknown("\"Ab1\"")}},
      {"(SET x 1) x", "X", {}},
      {"(SET led-pin 0) Led.Pin", "LED_PIN", {}},
      // A variable is read as one whatever it looks like; a parameter has no
      // C name outside its function, where a pin name stays a pin.
      {"(SET a5 1) A5", "kesh_A5", {}},
      {"(SET D5 1) d5", "D5", {}},
      {"(SET 0x10 1) 0x10", "kesh_0X10", {}},
      {"(DEFUN f (a5 led-pin) 0) A5", "A5", {}},
      {"(DEFUN f (a5 led-pin) 0) Led.Pin", "0", {unknown("\"Led.Pin\"")}},
  };
  for (const auto& c : cases) check(c);
}

// The D prefix is dropped and the digits read as a decimal number, so D007 becomes 7 just as 007
// does.
TEST(ExpressionEmitter, DigitalPinNamesBecomeTheirNumbers) {
  // The board's core defines A0..A7 but no D names; a number compiles everywhere.
  const Case cases[] = {{"d13", "13", {}}, {"D007", "7", {}}, {"D0", "0", {}}};
  for (const auto& c : cases) check(c);
}

// Lower-case form heads still translate but each adds a notUpperCase warning. The expected "(1 +
// 2)" for (+ 1 2 3) shows only two operands are used. Modulo and the logic forms wrap each operand
// in its own parentheses, and an IF without an else branch gets 0 there.
TEST(ExpressionEmitter, Forms) {
  // Further pinned results: RANDOM adds one to its upper bound (6+1), RTC-READ writes 0x00
  // whatever its operand, void calls such as delay are wrapped with ", 0" so they yield a value,
  // and SET on a list rather than a name gives 0.
  const Case cases[] = {
      {"(+ 1 2 3)", "(1 + 2)", {}},
      {"(>= 1 2)", "(1 >= 2)", {}},
      {"(mod 7 2)", "((7) % (2))", {notUpperCase("mod", "MOD")}},
      {"(% 7 2)", "((7) % (2))", {}},
      {"(AND 1 0)", "((1) && (0))", {}},
      {"(or 1 0)", "((1) || (0))", {notUpperCase("or", "OR")}},
      {"(NOT 1)", "(!(1))", {}},
      {"(SET c 0) (if c 1)", "(C ? 1 : 0)", {notUpperCase("if", "IF")}},
      {"(IF 1 2 3)", "(1 ? 2 : 3)", {}},
      {"(if c)", "0", {notUpperCase("if", "IF")}},
      {"(MAX 1 2)", "(((1) > (2)) ? (1) : (2))", {}},
      // A number is written as often as the form needs it; any other operand
      // runs once, first to last, held in a temporary of its own type.
      {"(min q 1)", "(((0) < (1)) ? (0) : (1))", {notUpperCase("min", "MIN"), unknown("\"q\"")}},
      {"(ABS q)", "(((0) < 0) ? -((0)) : (0))", {unknown("\"q\"")}},
      {"(SET x 0) (MIN x 2)", "({ auto _kesh_a = (X); (((_kesh_a) < (2)) ? (_kesh_a) : (2)); })", {}},
      {"(DEFUN g (a) a) (MAX (g) (ABS (g 1 2)))",
       "({ auto _kesh_a = (G(0)); auto _kesh_b = (({ auto _kesh_a = (G(1)); (((_kesh_a) < 0) ? -((_kesh_a)) : "
       "(_kesh_a)); })); (((_kesh_a) > (_kesh_b)) ? (_kesh_a) : (_kesh_b)); })",
       {missing("\"G\"", 0, 1), extra("\"G\"", 2, 1)}},
      {"(CONSTRAIN 5 0 3)", "constrain(5, 0, 3)", {}},
      // The core's constrain is a macro that writes its value up to three times.
      {"(SET x 0) (CONSTRAIN x 0 (+ x 1))",
       "({ auto _kesh_v = (X); auto _kesh_hi = ((X + 1)); constrain(_kesh_v, 0, _kesh_hi); })", {}},
      {"(RANDOM 1 6)", "random(1, 6+1)", {}},
      {"(SET v 0)", "(V = 0)", {}},
      {"(SET (v) 0)", "0", {}},
      {"(READ a 0)", "keshReadA(0)", {}},
      {"(READ D 3)", "keshReadD(3)", {}},
      {"(WRITE p 9 1)", "keshWriteA(9, 1)", {}},
      {"(WRITE x 9 1)", "keshWriteD(9, 1)", {}},
      {"(TOGGLE 13)", "keshToggle(13)", {}},
      {"(DELAY 5)", "(delay(5), 0)", {}},
      {"(DLY-US 5)", "(delayMicroseconds(5), 0)", {}},
      {"(MILLIS)", "(int)millis()", {}},
      {"(TONE 8 440 100)", "(tone(8, 440, 100), 0)", {}},
      {"(BLINK 13 2 100)", "(keshBlink(13, 2, 100), 0)", {}},
      {"(PULSE 13 2 100)", "(keshPulse(13, 2, 100), 0)", {}},
      {"(LM35 0)", "(int)map(analogRead(0), 0, 1023, 0, 500)", {}},
      {"(ULTRASONIC 2 3)", "keshUltrasonicCm(2, 3)", {}},
      {"(DHT-READ 2 11)", "(keshDHTRead(2, 11, &_dht_t, &_dht_h) == 0 ? _dht_t : 0)", {}},
      {"(DHT-T 9)", "_dht_t", {}},
      {"(DHT-H)", "_dht_h", {}},
      {"(I2C-READ 104 0)", "keshI2CReadReg(104, 0)", {}},
      {"(I2C-READ-WORD 104 0)", "keshI2CReadWord(104, 0)", {}},
      {"(RTC-READ 5)", "keshRTCRead(0x00)", {}},
      {"(RTC-HOUR)", "keshRTCHour()", {}},
      {"(RTC-MIN)", "keshRTCMin()", {}},
      {"(RTC-SEC)", "keshRTCSec()", {}},
      {"(PID-COMPUTE 5)", "keshPIDCompute(5)", {}},
      {"(first p)", "0", {notUpperCase("first", "FIRST"), "FIRST has no meaning in the CRUMB simulation \u2014 evaluated as 0"}},
      {"(do 1 2)", "2", {notUpperCase("do", "DO")}},
      {"(= 1 2)", "0", {"Unknown KESH symbol \"=\" in expression \u2014 evaluated as 0"}},
      {"(delay)", "0", {notUpperCase("delay", "DELAY")}},
      {"(random 5)", "0", {notUpperCase("random", "RANDOM")}},
      {"(constrain x 0)", "0", {notUpperCase("constrain", "CONSTRAIN")}},
      {"(DEFUN square (n) n) (square 3)", "SQUARE(3)", {}},
      {"(DEFUN square (n) n) (square)", "SQUARE(0)", {missing("\"SQUARE\"", 0, 1)}},
      {"(SET n 2) (DEFUN square (n) n) (square)", "SQUARE(N)", {missing("\"SQUARE\"", 0, 1)}},
      {"(DEFUN square (n) n) (square 1 q (SET q 2))", "SQUARE(1)", {extra("\"SQUARE\"", 3, 1)}},
      {"(log)", "0", {notUpperCase("log", "LOG")}},
      {"(SET x 0) (log \"t=\" x)", "(Serial.print(\"t= \"), Serial.print((int)(X)), Serial.println(), 0)", {notUpperCase("log", "LOG")}},
  };
  // Every row runs even after a failure, since check uses only EXPECT.
  for (const auto& c : cases) check(c);
}

// A non-number operand is read once into a temporary (V into _kesh_v) while numbers are written in
// place. The products run in long and a zero input span gives 0. Trace of (MAP 5 0 10 -100 100):
// (5-0)*(100-(-100))/(10-0)+(-100) = 5*200/10-100 = 0.
TEST(ExpressionEmitter, MapComputesInLongWithEachOperandParenthesised) {
  check({"(SET v 0) (map v 0 1023 0 255)",
         "({ auto _kesh_v = (V); (((1023)==(0) ? 0 : (int)(((long)(_kesh_v)-(0))*((long)(255)-(0))/((long)(1023)-(0))+(0)))); })",
         {notUpperCase("map", "MAP")}});
  check({"(SET v 0) (map 1 v 9 (+ v 1) 0)",
         "({ auto _kesh_in_lo = (V); auto _kesh_out_lo = ((V + 1)); (((9)==(_kesh_in_lo) ? 0 : "
         "(int)(((long)(1)-(_kesh_in_lo))*((long)(0)-(_kesh_out_lo))/((long)(9)-(_kesh_in_lo))+(_kesh_out_lo)))); })",
         {notUpperCase("map", "MAP")}});
  check({"(MAP 5 0 10 -100 100)",
         "(((10)==(0) ? 0 : (int)(((long)(5)-(0))*((long)(100)-(-100))/((long)(10)-(0))+(-100))))", {}});
}

// The second operand, a register, is dropped from the call; with only one operand the result is 0
// and no warning is given.
TEST(ExpressionEmitter, I2cReadBytePassesTheBusAddressOnly) {
  check({"(I2C-READ-BYTE 104 7)", "keshI2CReadByte(104)", {}});
  check({"(I2C-READ-BYTE 104)", "0", {}});
}

TEST(ExpressionEmitter, RepeatedOperandsCannotBlowUp) {
  // Each level holds its operand once: the text grows with the nesting, no faster.
  std::string script;
  // Sixty nested ABS around the unknown q: the one symbol gives one warning, and each level adds a
  // bounded wrapper, kept under 100 bytes per level.
  for (int i = 0; i < 60; ++i) script += "(ABS ";
  script += "q";
  Emitted e = emitExpression(script);
  EXPECT_LT(e.text.size(), 60u * 100);
  EXPECT_EQ(e.warnings, Lines{unknown("\"q\"")});

  // A text long for its own sake still meets the bound.
  std::string wide = "x";
  // Fifteen doublings of (+ x x): the emitted "(X + X)" text grows as T(n+1) = 2T(n) + 5 from T(0)
  // = 1, so it would reach 6*2^15-5 = 196603 bytes. That passes the limit, so the emitter must
  // warn and keep its text within kMaxExpressionLength.
  for (int i = 0; i < 15; ++i) wide = "(+ " + wide + " " + wide + ")";
  e = emitExpression("(SET x 0) " + wide);
  EXPECT_LE(e.text.size(), kMaxExpressionLength);
  EXPECT_NE(std::find(e.warnings.begin(), e.warnings.end(), "Expression longer than 65536 bytes \u2014 evaluated as 0"),
            e.warnings.end());
}

// The backslash is escaped before the quote so the quote's new backslash is not doubled. Bytes at
// 0x80 and above pass through, so UTF-8 survives. Other control bytes, NUL and 0x7F always take
// three octal digits, because C reads up to three: "\0017" stays \001 followed by '7'.
TEST(ExpressionEmitter, EscapeCString) {
  const struct {
    std::string_view text, literal, why;
  } cases[] = {
      {"\\\"x", "\\\\\\\"x", "backslash first, then the quote"},
      {"a\xC3\xA9", "a\xC3\xA9", "UTF-8 passes through"},
      {"a\rb\nc\td", "a\\rb\\nc\\td", "line breaks and tabs by name"},
      {std::string_view("\x01" "7\x00\x7F\x1b", 5), "\\0017\\000\\177\\033", "others in three octal digits"},
  };
  for (const auto& c : cases) EXPECT_EQ(transpiler::escapeCString(c.text), c.literal) << c.why;
}

TEST(ExpressionEmitter, LogStatementAtOneTab) {
  // As a statement, each LOG operand becomes its own Serial line at the given indent. A string
  // gets a trailing space ("x=" prints "x= "), and an empty string prints a single space. The
  // prints for the unterminated "open) are pinned exactly as emitted.
  Emitted e = emitStatements("(LOG \"x=\" 5 \"\" \"open)", "\t");
  EXPECT_EQ(e.text, "\tSerial.print(\"x= \");\n\tSerial.print((int)(5));\n\tSerial.print(\" \");\n\tSerial.print(\" \");\n"
                    "\tSerial.print((int)(0));\n\tSerial.println();\n");
}

}  // namespace
