// Tests of DEFUN bodies: the last form returned, IF and DO in return position.
#include <gtest/gtest.h>

#include "translation_test_util.h"

namespace {

using Lines = std::vector<std::string>;

// Runs each script through emitFunctionBody and compares the body text and the warnings. The cases
// show the last form of a DEFUN becoming its return, and an IF or DO in that place returning from
// each branch. A body whose last form gives no value ends in return 0, and an IF with no else
// branch gets else { return 0; }.
TEST(DefunBodies, ReturnPositionTable) {
  // One script, the exact body it must give at one tab, and the warnings expected, in order.
  struct Case {
    std::string script, body;
    Lines warnings;
  } cases[] = {
      {"(DEFUN CLAMP (x) (IF (> x 9) 9 x))", "\tif ((X > 9)){\n\t\treturn 9;\n\t}\n\telse {\n\t\treturn X;\n\t}\n", {}},
      {"(DEFUN CLAMP (x) (IF (> x 9) 9))", "\tif ((X > 9)){\n\t\treturn 9;\n\t}\n\telse { return 0; }\n", {}},
      {"(DEFUN f ())", "\treturn 0;\n", {}},
      {"(DEFUN f (x) (LOG x) x)", "\tSerial.print((int)(X));\n\tSerial.println();\n\treturn X;\n", {}},
      {"(DEFUN f (c a) (IF c (IF a 1 2)))",
       "\tif (C){\n\t\tif (A){\n\t\t\treturn 1;\n\t\t}\n\t\telse {\n\t\t\treturn 2;\n\t\t}\n\t}\n\telse { return 0; }\n", {}},
      {"(DEFUN f (c) (IF c (DO (SET y 1) y)))", "\tif (C){\n\tY = 1;\n\treturn Y;\n\t}\n\telse { return 0; }\n", {}},
      {"(DEFUN f (c) (DO))", "\treturn 0;\n", {}},
      {"(DEFUN f (c) (WHILE c (DELAY 1)))", "\twhile (C){\n\t\tdelay(1);\n\t}\n\treturn 0;\n", {}},
      {"(DEFUN f (c) (IF c (WHILE c (DELAY 1)) (EXIT)))",
       "\tif (C){\n\t\twhile (C){\n\t\t\tdelay(1);\n\t\t}\n\t\treturn 0;\n\t}\n\telse {\n\t\treturn 0;\n\t}\n", {}},
      {"(DEFUN f (c) (DELAY 100))", "\treturn (delay(100), 0);\n", {}},
      {"(DEFUN sq (x) x) (DEFUN f (x) (sq x))", "\treturn SQ(X);\n", {}},
      {"(DEFUN f () (CLOSED-LOOP 0 500))",
       "\t{ int _pv = keshReadA(0); int _out = keshPIDCompute(_pv); keshWriteA(9, _out); }\n\treturn 0;\n", {}},
      {"(DEFUN f (c) (IF c))", "\treturn 0;\n", {}},
      {"(DEFUN f () (AWAIT 1 5))",
       "\t{ unsigned long _hs = millis();\n\t\twhile (millis() - _hs < (5) && !(1)) { delay(1); }\n\t}\n\treturn 0;\n",
       {fmt::format(fmt::runtime(msg::kValueLost), "AWAIT", msg::kAwaitValue)}},
  };
  // An empty warnings list means the script must translate with no warning at all.
  for (const auto& c : cases) {
    Emitted e = emitFunctionBody(c.script);
    // The script is streamed after each check so that a failure names its case.
    EXPECT_EQ(e.text, c.body) << c.script;
    EXPECT_EQ(e.warnings, c.warnings) << c.script;
  }
}

// An EXIT in a DEFUN becomes return 0, both inside a branch and as the last form. The last form's
// own return 0 still follows it.
TEST(DefunBodies, ExitInsideAFunctionReturnsAValue) {
  // A bare return does not compile in a function that returns int.
  Emitted e = emitFunctionBody("(DEFUN f (c) (IF c (EXIT)) (EXIT))");
  EXPECT_EQ(e.text, "\tif (C){\n\t\treturn 0;\n\t}\n\treturn 0;\n\treturn 0;\n");
  EXPECT_EQ(emitStatements("(EXIT)").text, "\t\treturn;\n") << "loop() keeps its bare return";
}

}  // namespace
