// Tests of the device statements: exact lines, too-short forms and warnings.
#include <gtest/gtest.h>

#include "translation_test_util.h"

namespace {

using Lines = std::vector<std::string>;

// Checks device statements through emitStatements at one tab, comparing the exact lines and the
// ordered warnings. neverCalled builds the warning that a form naming an event handler must raise.
// The tables cover usage warnings and silent drops of short forms, and a DEFUN taking the place of
// a three-argument form. They also cover held operands that run once, text written one code point
// per call, and interrupts armed with an empty handler.
std::string neverCalled(const std::string& form, const std::string& handler) {
  return form + " handler \"" + handler +
         "\" is never called in the CRUMB simulation \u2014 the interrupt is armed with an empty handler";
}

// One script and what translating it must give. An empty lines text means the script yields no
// line at all.
struct Case {
  std::string script;
  std::string lines;  ///< at one tab
  Lines warnings;
};

// Each case is translated by its own emitStatements call, and its warnings are compared in full,
// order included.
TEST(DeviceStatements, LinesAndWarnings) {
  const Case cases[] = {
      {"(write d 13 1) (WRITE p 9 128) (WRITE A 3 4)", "\tkeshWriteD(13, 1);\n\tkeshWriteA(9, 128);\n\tkeshWriteA(3, 4);\n",
       {notUpperCase("write", "WRITE")}},
      {"(WRITE X 13 1) (WRITE d 13) (WRITE (d) 1 2)", "",
       {"WRITE type must be D, A or P (got \"X\")", "WRITE requires (WRITE <D/A/P> <pin> <val>)",
        "WRITE type must be D, A or P (got \"\")"}},
      {"(TONE 8 440) (PULSE 1) (BLINK)", "",
       {"TONE requires (TONE pin freq duration)", "PULSE requires (PULSE pin count duration)",
        "BLINK requires (BLINK pin count duration)"}},
      {"(DEFUN TONE (a b) a) (TONE 8 440) (TONE 8 440 200)", "\tTONE(8, 440);\n\ttone(8, 440, 200);\n",
       {"DEFUN \"TONE\" is named like the built-in form TONE \u2014 in a statement, the sketch calls the DEFUN",
        "DEFUN \"TONE\" is named like the built-in form TONE \u2014 in a statement, the sketch runs the built-in form in "
        "its place"}},
      {"(PULSE 1 2 3) (BLINK 4 5 6)", "\tkeshPulse(1, 2, 3);\n\tkeshBlink(4, 5, 6);\n", {}},
      {"(PIN-MODE 13 1)", "\tpinMode(13, ((1)==0 ? INPUT : ((1)==2 ? INPUT_PULLUP : OUTPUT)));\n", {}},
      // The mode is compared twice but runs once, after the pin.
      {"(SET m 2) (PIN-MODE (+ m 1) m)",
       "\tM = 2;\n\t{ auto _kesh_pin = ((M + 1)); auto _kesh_mode = (M);\n"
       "\t\tpinMode(_kesh_pin, ((_kesh_mode)==0 ? INPUT : ((_kesh_mode)==2 ? INPUT_PULLUP : OUTPUT)));\n\t}\n",
       {}},
      {"(TOGGLE) (SERVO 9) (TOGGLE 4) (SERVO 9 90)", "\tkeshToggle(4);\n\tkeshServoWrite(9, 90);\n", {}},
      {"(LM35 0) (ULTRASONIC 2 3)",
       "\tSerial.println((int)map(analogRead(0), 0, 1023, 0, 500));\n\tSerial.println(keshUltrasonicCm(2, 3));\n", {}},
      {"(DHT-READ 2 11)",
       "\t{ int _t=0, _h=0; if(keshDHTRead(2, 11, &_t, &_h)==0){ Serial.print((int)_t); Serial.print(\",\"); "
       "Serial.println((int)_h); } else { Serial.println(\"DHT ERROR\"); } }\n", {}},
      {"(RTC-READ 1)",
       "\tSerial.print(keshRTCRead(0x02)); Serial.print(\":\"); Serial.print(keshRTCRead(0x01)); Serial.print(\":\"); "
       "Serial.println(keshRTCRead(0x00));\n", {}},
      {"(I2C-WRITE 104 1 2) (I2C-BEGIN 4 5) (MP3-BEGIN 1)", "\tkeshI2CWriteReg(104, 1, 2);\n\tkeshMP3Setup();\n", {}},
      {"(MP3-PLAY 3) (MP3-VOL 11 20) (MP3-PLAY)", "\tkeshMP3Play(10, 3);\n\tkeshMP3Vol(11, 20);\n", {}},
      {"(SD-BEGIN 10) (SD-WRITE 10 \"ok\") (SD-WRITE 10 \"\") (SD-WRITE 10)",
       "\tkeshSDBegin(10);\n\tkeshSDWrite(10, 111);\n\tkeshSDWrite(10, 107);\n", {}},
      {"(SET x 0) (SD-WRITE 10 x \"\xC3\xA9\")", "\tX = 0;\n\tkeshSDWrite(10, (int)(X));\n\tkeshSDWrite(10, 233);\n", {}},
      // A pin that is no number runs once, before the items, and its call is
      // warned about once; with nothing to write it is not translated.
      {"(DEFUN h (a b) (+ a b)) (SD-WRITE (h 1) \"ok\" (h 2 3)) (SD-WRITE (h 4) \"\")",
       "\t{ auto _kesh_cs = (H(1, 0));\n\t\tkeshSDWrite(_kesh_cs, 111);\n\t\tkeshSDWrite(_kesh_cs, 107);\n"
       "\t\tkeshSDWrite(_kesh_cs, (int)(H(2, 3)));\n\t}\n",
       {"\"H\" called with 1 argument(s) where its DEFUN takes 2 \u2014 each missing one reads the caller's variable of "
        "that name, else 0"}},
      {"(RTC-BEGIN) (LCD-CLEAR 1)", "\tkeshRTCBegin();\n\tkeshLCDCommand(0x01);\n", {}},
      {"(LCD-INIT) (LCD-INIT q 1 2 3 4) (LCD-INIT 12 11 5 4 3 2)",
       "\tkeshLCDInit(7, 6, 5, 4, 3, 2);\n\tkeshLCDInit(7, 6, 5, 4, 3, 2);\n\tkeshLCDInit(12, 11, 5, 4, 3, 2);\n", {}},
      {"(LCD-PRINT \"Hi\")", "\tkeshLCDString(\"Hi\");\n", {}},
      {"(SET t 0) (LCD-PRINT 1 0 \"T=\" t)",
       "\tT = 0;\n\tkeshLCDSetCursor(1, 0);\n\tkeshLCDString(\"T=\");\n\tkeshLCDChar((int)(T));\n", {}},
      {"(LCD-PRINT 0 1) (LCD-SETCURSOR 1)", "\tkeshLCDChar((int)(0));\n\tkeshLCDChar((int)(1));\n", {}},
      {"(NEO-SET 6 1 2 3) (NEO-SHOW 6) (NEO-CLEAR 6) (NEO-SET 6 1 2)",
       "\tkeshNeoSet(6, 1, 2, 3);\n\tkeshNeoShow(6);\n\tkeshNeoClear(6);\n", {}},
      {"(PID-INIT 2 5) (PID-INIT 0 0 9 150 10 5) (PID-INIT 1)",
       "\tkeshPIDInit(0, (float)2, (float)5, (float)0);\n\tkeshPIDSetpoint(0, 0);\n"
       "\tkeshPIDInit(0, (float)0, (float)0, (float)9);\n\tkeshPIDSetpoint(0, 150);\n", {}},
      {"(CLOSED-LOOP 0 500) (CLOSED-LOOP 0) (OPEN-LOOP 0 77)",
       "\t{ int _pv = keshReadA(0); int _out = keshPIDCompute(_pv); keshWriteA(9, _out); }\n\tkeshWriteA(9, 77);\n", {}},
      {"(BATCH-BEGIN) (BATCH-END) (AUTOPILOT-BEGIN) (AUTOPILOT-END)",
       "\tkeshBatchBegin();\n\tkeshBatchEnd();\n\tkeshAutopilotBegin();\n\tkeshAutopilotEnd();\n", {}},
  };
  for (const auto& c : cases) {
    Emitted e = emitStatements(c.script, "\t");
    EXPECT_EQ(e.text, c.lines) << c.script;
    // The script is streamed after each check so that a failure names its case.
    EXPECT_EQ(e.warnings, c.warnings) << c.script;
  }
}

TEST(DeviceStatements, InterruptsGetAnEmptyHandlerNotANullOne) {
  // A null handler would be called when the pin fires and restart the board.
  Emitted e = emitStatements("(ON-CHANGE A 3 50 \"H\") (ON-EVENT 2 3 \"H\") (ON-EVENT 2 3) (ATTENTION 2 1) (ATTENTION 2)", "\t");
  // ON-CHANGE takes its pin from element 2 and always uses CHANGE. ON-EVENT and ATTENTION pass
  // their mode number through as written, and (ATTENTION 2) is too short to give a line.
  EXPECT_EQ(e.text,
            "\tattachInterrupt(digitalPinToInterrupt(3), [](){}, CHANGE);\n"
            "\tattachInterrupt(digitalPinToInterrupt(2), [](){}, 3);\n"
            "\tattachInterrupt(digitalPinToInterrupt(2), [](){}, 1);\n");
  // Only the two forms that name a handler warn; (ON-EVENT 2 3) arms silently.
  EXPECT_EQ(e.warnings, (Lines{neverCalled("ON-CHANGE", "H"), neverCalled("ON-EVENT", "H")}));

  // The core's digitalPinToInterrupt writes the pin twice: one that is no
  // number runs once, before the mode.
  e = emitStatements("(SET p 2) (ATTENTION p (+ p 1)) (ON-CHANGE A (+ p 1) 50)", "\t");
  // P is a variable, not a number, so it is held as well; ON-CHANGE holds only the pin, since its
  // mode is fixed.
  EXPECT_EQ(e.text,
            "\tP = 2;\n"
            "\t{ auto _kesh_pin = (P); auto _kesh_mode = ((P + 1));\n"
            "\t\tattachInterrupt(digitalPinToInterrupt(_kesh_pin), [](){}, _kesh_mode);\n\t}\n"
            "\t{ auto _kesh_pin = ((P + 1));\n"
            "\t\tattachInterrupt(digitalPinToInterrupt(_kesh_pin), [](){}, CHANGE);\n\t}\n");
}

// The script's handler runs in the orchestrator, never in the sketch: each
// form that names one says so once, and a form without one says nothing.
TEST(DeviceStatements, EveryUncalledEventHandlerIsSaidOnce) {
  // An atom and a quoted text give the same shown name, and an element after the handler changes
  // nothing. A lower-case form name warns before its handler does.
  const Case cases[] = {
      {"(ON-EVENT 3 1 BTN) (ON-EVENT 3 1 \"BTN\" extra)", "", {neverCalled("ON-EVENT", "BTN"), neverCalled("ON-EVENT", "BTN")}},
      {"(ON-EVENT (READ D 3) 1 (LOG \"pressed\"))", "", {neverCalled("ON-EVENT", "(LOG \u2026)")}},
      {"(on-change A 0 512 \"A0-ALARM\") (ON-CHANGE A 0 512)", "",
       {notUpperCase("on-change", "ON-CHANGE"), neverCalled("ON-CHANGE", "A0-ALARM")}},
      {"(ON-EVENT 3) (ON-EVENT 3 1) (ON-CHANGE A 0)", "", {}},
  };
  // Only the warnings are compared here; the lines are checked by the other tests.
  for (const auto& c : cases) EXPECT_EQ(emitStatements(c.script, "\t").warnings, c.warnings) << c.script;
}

}  // namespace
