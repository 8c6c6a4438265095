// Tests of the declaration pass: globals, functions, device lines, parameters.
#include <gtest/gtest.h>

#include "translation_test_util.h"

namespace {

using Lines = std::vector<std::string>;

// The caller keeps the parsed script alive, since the transpiler's defuns point into its forms;
// strict mode is on.
transpiler scanned(std::string_view script, LoadedScript& keep) {
  keep = parseForms(script, {});
  transpiler t = newTranspiler(true);
  t.scanForms(keep.forms);
  return t;
}

// Names are upper-cased, so counter and Counter give one COUNTER; a SET with no target or a list
// target adds none, while SETs nested in IF or in a DEFUN body are global too.
TEST(DeclarationPass, SetTargetsAnywhereAreGlobals) {
  LoadedScript s;
  transpiler t = scanned("(SET counter 1) (set Counter 2) (SET y) (SET) (SET (l) 1) (IF 1 (SET z 1))"
                         "(DEFUN f () (SET inner 1))", s);
  EXPECT_EQ(t.globals, (std::set<std::string>{"COUNTER", "INNER", "Y", "Z"}));
  // The flag passed to newTranspiler is kept, and this script raises no warnings.
  EXPECT_TRUE(t.strict);
  EXPECT_TRUE(t.warnings.empty());
}

TEST(DeclarationPass, DefunsKeepFirstPlaceAndLastForm) {
  LoadedScript s;
  // F is defined first and again later, so it keeps first place but holds the last form; (DEFUN x)
  // has too few elements and is ignored, while the parameters of every kept DEFUN, nested H
  // included, enter scope.
  transpiler t = scanned("(DEFUN f (a) a) (DEFUN g () (DEFUN h (k) k)) (DEFUN F (b c) b) (DEFUN short (x)) (DEFUN x)", s);
  EXPECT_EQ(t.order, (Lines{"F", "G", "H", "SHORT"}));
  EXPECT_EQ(t.defuns.at("F").get(), s.forms[2].get()) << "the last form, not a copy";
  // declArgs types each parameter as int and writes its C name.
  EXPECT_EQ(t.declArgs(*t.defuns.at("F")), "int B, int C");
  EXPECT_EQ(t.declArgs(*t.defuns.at("G")), "");
  EXPECT_EQ(t.scope, (std::set<std::string>{"A", "B", "C", "K", "X"}));
}

TEST(DeclarationPass, DeviceFormsAddTheirLinesOnce) {
  struct Case {
    std::string script;
    // An empty setup means no setup line: either too few arguments for the form's pieces or a form
    // with no pieces.
    Lines includes, declarations, setup, warnings;
  } cases[] = {
      {"(USE-DHT 2 11)", {"#include <DHT.h>"}, {"static DHT _kesh_dht(0, 0);"}, {"keshDHTSetup(2, 11);"}, {}},
      {"(USE-DHT 2)", {"#include <DHT.h>"}, {"static DHT _kesh_dht(0, 0);"}, {}, {}},
      {"(use-lcd 0x27 16 2)", {"#include <LiquidCrystal_I2C.h>"}, {"static LiquidCrystal_I2C _kesh_lcd(0x27, 16, 2);"},
       {"keshLCDSetup(39, 16, 2);"}, {}},
      {"(USE-MAX7219 1 2 3)", {"#include <LedControl.h>"}, {"static LedControl _kesh_lc(0,0,0,0);"}, {}, {}},
      {"(USE-MAX7219 1 2 3 4)", {"#include <LedControl.h>"}, {"static LedControl _kesh_lc(0,0,0,0);"},
       {"keshLCSetup(1, 2, 3, 4);"}, {}},
      {"(USE-SD 4) (USE-TFT) (USE-SPI)", {"#include <SD.h>", "#include <SPI.h>", "#include <TFT.h>"},
       {"static TFT _kesh_tft(10, 9, 8);"}, {"SD.begin(4);", "_kesh_tft.begin();"}, {}},
      {"(USE-MP3) (USE-MP3)", {"#include <DFRobotDFPlayerMini.h>"},
       {"static SoftwareSerial _kesh_mp3ss(10, 11);", "static DFRobotDFPlayerMini _kesh_mp3;"}, {"keshMP3Setup();"}, {}},
      {"(USE-NEOPIXEL 6 8) (USE-NEOPIXEL 7 8)", {"#include <Adafruit_NeoPixel.h>"},
       {"static Adafruit_NeoPixel _kesh_neo(0, 0, NEO_GRB + NEO_KHZ800);"}, {"keshNeoBegin(6, 8);", "keshNeoBegin(7, 8);"}, {}},
      {"(USE-WIRE) (USE-RTC) (USE-BMP280)", {"#include <Wire.h>", "#include <RTClib.h>", "#include <Adafruit_BMP280.h>"},
       {"static RTC_DS1307 _kesh_rtc;", "static Adafruit_BMP280 _kesh_bmp;"},
       {"Wire.begin();", "keshRTCBegin();", "_kesh_bmp.begin(0x76);"}, {}},
      {"(USE-SERVO) (USE-MOTOR) (USE-SOFTWARESERIAL) (USE-HCSR04 1) (USE-LM35 0)",
       {"#include <Servo.h>", "#include <AFMotor.h>", "#include <SoftwareSerial.h>"},
       {"static Servo _kesh_servo[8];", "static AF_DCMotor _kesh_mot(1);", "static SoftwareSerial _kesh_sserial(10, 11);"}, {}, {}},
      {"(LOG 1) (SET x 1)", {}, {}, {}, {}},
      // A setup argument is translated when the pass meets it: a later SET is not yet known.
      {"(USE-DHT pin 11) (SET pin 2)", {"#include <DHT.h>"}, {"static DHT _kesh_dht(0, 0);"}, {"keshDHTSetup(0, 11);"},
       {"Unknown symbol \"pin\" in expression \u2014 substituted 0"}},
      {"(SET pin 2) (USE-DHT pin 11)", {"#include <DHT.h>"}, {"static DHT _kesh_dht(0, 0);"}, {"keshDHTSetup(PIN, 11);"}, {}},
  };
  // Traced: 0x27 is written back as 39; SPI's include is added once even though three forms ask
  // for it; identical repeated lines appear once, while two NEOPIXEL forms with different pins
  // give two setup lines.
  for (const auto& c : cases) {
    LoadedScript s;
    transpiler t = scanned(c.script, s);
    EXPECT_EQ(t.includes, c.includes) << c.script;
    EXPECT_EQ(t.globalsExtra, c.declarations) << c.script;
    EXPECT_EQ(t.setupLines, c.setup) << c.script;
    EXPECT_EQ(t.warnings, c.warnings) << c.script;
  }
}

}  // namespace
