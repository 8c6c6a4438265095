// Tests of the core's name table: what it knows, and that it covers every name the
// generator finds in the installed core today.
#include "core_names.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "child_process.h"
#include "sketch_compile_test_util.h"

namespace {

TEST(CoreNames, TakenNamesOfEachKind) {
  for (const char* id : {"PI", "DEC", "HIGH", "SERIAL", "B1", "PORTB", "A0", "A7", "A15", "FILE", "SPI", "SKIP_ALL",
                         "AVR", "__FILE__", "__COUNTER__"}) {
    EXPECT_TRUE(coreTakesName(id)) << id;
    EXPECT_TRUE(coreTakesFunctionName(id)) << id;
  }
  for (const char* id : {"F", "ISR", "_BV", "PSTR"}) {
    EXPECT_FALSE(coreTakesName(id)) << id << " is a function-like macro only";
    EXPECT_TRUE(coreTakesFunctionName(id)) << id;
  }
  for (const char* id : {"LED", "X", "C", "D0", "COUNT", "_COUNT", "SQUARE", "A16"}) {
    EXPECT_FALSE(coreTakesFunctionName(id)) << id;
  }
}

// The checked-in table covers every name the installed core and the helper
// block take: a core that adds a name, or a helper block that changed, shows
// here; names that only another version of the core takes may stay.
TEST(CoreNames, TableMatchesTheInstalledCore) {
  if (findOnPath("avr-g++").empty() || findOnPath("python3").empty()) {
    GTEST_SKIP() << "avr-g++ or python3 not on PATH (packages gcc-avr, python3)";
  }
  if (!std::filesystem::exists("/usr/share/arduino/hardware/arduino/avr/cores/arduino/Arduino.h")) {
    GTEST_SKIP() << "Arduino AVR core not installed (package arduino-core-avr)";
  }
  std::string output;
  int status = runCompiler({"python3", KESH_CLI_SOURCE_DIR "/core_names.py", "--check"}, &output);
  EXPECT_EQ(status, 0) << output;
}

}  // namespace
