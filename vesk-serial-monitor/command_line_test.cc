// Option reading: values, forms, stops and errors.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/program_process.h"

namespace {

/// One command line and the options it must give.
struct Accepted {
  // The label is printed beside any failed expectation to name the case.
  const char* why;
  std::vector<std::string> args;
  Options expected;
};

// This builds the default Options with one change applied; each case passes a captureless lambda,
// which converts to the function pointer.
Options with(void (*change)(Options&)) {
  Options o;
  change(o);
  return o;
}

// The fields are compared one by one because Options declares no equality operator.
TEST(CommandLineTest, ReadsValuesInEveryForm) {
  const Accepted cases[] = {
      {"defaults", {}, Options{}},
      {"one dash, next argument", {"-port", "none"}, with([](Options& o) { o.port = "none"; })},
      {"two dashes, equals", {"--port=COM7"}, with([](Options& o) { o.port = "COM7"; })},
      {"value may start with a dash", {"-port", "-x"}, with([](Options& o) { o.port = "-x"; })},
      {"empty value after equals", {"-build="}, Options{}},
      {"last one wins", {"-port=a", "-port=b"}, with([](Options& o) { o.port = "b"; })},
      {"hex baud", {"-baud", "0x2580"}, with([](Options& o) { o.baud = 9600; })},
      {"octal baud, 0o", {"-baud=0o22600"}, with([](Options& o) { o.baud = 9600; })},
      {"octal baud, 0", {"-baud=022600"}, with([](Options& o) { o.baud = 9600; })},
      {"binary baud", {"-baud=0b10010110000000"}, with([](Options& o) { o.baud = 9600; })},
      {"zero", {"-baud=0"}, with([](Options& o) { o.baud = 0; })},
      {"negative baud is an integer", {"-baud=-5"}, with([](Options& o) { o.baud = -5; })},
      {"bare boolean", {"-ipc"}, with([](Options& o) { o.ipc = true; })},
      {"boolean off", {"-ipc", "--ipc=FALSE"}, Options{}},
      {"boolean t", {"-stop=t"}, with([](Options& o) { o.stop = true; })},
      {"boolean takes no next argument, which stops reading",
       {"-stop", "false", "-port=x"},
       with([](Options& o) { o.stop = true; })},
      {"stop at non-option", {"-ipc", "file", "-port=x"}, with([](Options& o) { o.ipc = true; })},
      {"lone dash is a non-option", {"-", "-port=x"}, Options{}},
      {"stop after --", {"--", "-bogus"}, Options{}},
      {"all text options", {"-send", "a", "-build", "b", "-flash", "c"}, with([](Options& o) {
         o.send = "a";
         o.build = "b";
         o.flash = "c";
       })},
  };
  for (const Accepted& c : cases) {
    CommandLine got = readCommandLine("prog", c.args);
    EXPECT_TRUE(got.proceed) << c.why << ": " << got.errorText;
    const Options& o = got.options;
    const Options& e = c.expected;
    EXPECT_EQ(o.port, e.port) << c.why;
    EXPECT_EQ(o.baud, e.baud) << c.why;
    EXPECT_EQ(o.ipc, e.ipc) << c.why;
    EXPECT_EQ(o.send, e.send) << c.why;
    EXPECT_EQ(o.build, e.build) << c.why;
    EXPECT_EQ(o.stop, e.stop) << c.why;
    EXPECT_EQ(o.flash, e.flash) << c.why;
  }
}

/// A command line that must end the program, and the first line it writes.
struct Refused {
  // The expected text of the error output up to its first line feed.
  std::vector<std::string> args;
  int status;
  const char* firstLine;
};

TEST(CommandLineTest, RefusesBadOptionsAndAnswersHelp) {
  const Refused cases[] = {
      {{"-bogus"}, 2, "flag provided but not defined: -bogus"},
      {{"-PORT=x"}, 2, "flag provided but not defined: -PORT"},
      {{"-port"}, 2, "flag needs an argument: -port"},
      {{"-baud=fast"}, 2, "invalid value \"fast\" for flag -baud: parse error"},
      {{"-baud=0x"}, 2, "invalid value \"0x\" for flag -baud: parse error"},
      {{"-baud=09"}, 2, "invalid value \"09\" for flag -baud: parse error"},
      {{"-baud=9223372036854775808"}, 2, "invalid value \"9223372036854775808\" for flag -baud: value out of range"},
      {{"-ipc=yes"}, 2, "invalid boolean value \"yes\" for -ipc: parse error"},
      {{"---port=x"}, 2, "bad flag syntax: ---port=x"},
      {{"-=x"}, 2, "bad flag syntax: -=x"},
      {{"-h"}, 0, "Usage of prog:"},
      {{"-help"}, 0, "Usage of prog:"},
      {{"--h"}, 0, "Usage of prog:"},
      {{"-port=x", "--help"}, 0, "Usage of prog:"},
  };
  for (const Refused& c : cases) {
    CommandLine got = readCommandLine("prog", c.args);
    EXPECT_FALSE(got.proceed) << c.firstLine;
    EXPECT_EQ(got.exitStatus, c.status) << c.firstLine;
    // Only the first line is compared; for status 2 the usage listing must follow it.
    EXPECT_EQ(got.errorText.substr(0, got.errorText.find('\n')), c.firstLine);
    if (c.status == 2) {
      EXPECT_NE(got.errorText.find("\nUsage of prog:\n"), std::string::npos) << c.firstLine;
    }
  }
}

// This must match usageListing character for character. "{}" is a placeholder that usageFor
// replaces.
const char kUsage[] =
    "Usage of {}:\n"
    "  -baud int\n    \tBaud rate link speed (default 9600)\n"
    "  -build string\n    \tCompile KESH script to a .hex binary artifact\n"
    "  -flash string\n    \tBurn a KESH script into the Node's permanent memory\n"
    "  -ipc\n    \tRun in headless JSON IPC mode for cross-language wrappers\n"
    "  -port string\n    \tCOM port target (default \"COM3\")\n"
    "  -send string\n    \tSend a file to the running background monitor\n"
    "  -stop\n    \tHalt the currently running script in the background Monitor\n";

// Only the first "{}" is replaced, using plain string replacement rather than formatting, so
// braces in a path pass through unchanged.
std::string usageFor(const std::string& program) {
  std::string text = kUsage;
  return text.replace(text.find("{}"), 2, program);
}

// Runs the built program: help goes to standard error with status 0, and a bad baud gives status 2
// with the problem line before the usage. Standard output stays empty in both runs.
TEST(CommandLineTest, ProgramWritesUsageToStandardError) {
  {
    ProgramProcess help({KESH_ORCHESTRATOR_PATH, "-h"});
    EXPECT_EQ(help.waitExit(std::chrono::seconds(30)), 0);
    EXPECT_EQ(help.errors(), usageFor(KESH_ORCHESTRATOR_PATH));
    EXPECT_EQ(help.output(), "");
  }
  ProgramProcess bad({KESH_ORCHESTRATOR_PATH, "-baud", "x"});
  EXPECT_EQ(bad.waitExit(std::chrono::seconds(30)), 2);
  EXPECT_EQ(bad.errors(), "invalid value \"x\" for flag -baud: parse error\n" + usageFor(KESH_ORCHESTRATOR_PATH));
  EXPECT_EQ(bad.output(), "");
}

}  // namespace
