// Every template with the commands its own README gives, in a fresh project:
// simulate runs it without an unknown symbol, and crumb translates it into a
// sketch that builds for the Nano.
#include "templates.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "nano_build_test_util.h"
#include "testing/crumb_sandbox.h"
#include "testing/design_reader.h"

namespace {

using namespace clitest;
using namespace std::chrono_literals;

/// A template and a line its script prints under simulate once it is under way.
struct TemplateCase {
  std::string name;
  std::string shows;
  bool loopsForEver;
};

const TemplateCase kTemplates[] = {
    {"basic", "[LOG] Starting Main Loop", true},
    {"blink", "[LOG] OFF", true},
    {"events", "[EVENT] Analog Rate-of-Change Armed on A0 -> A0-ALARM", false},
    {"pid", "[LOG] PID controller armed", false},
    {"crumb", "[LOG] analog= 0", true},
};

/// The Arduino build's warnings, all of them errors, but for what a script may
/// leave unused: helpers, variables and a macro's parameters.
const std::vector<std::string> kWarnings{"-Wall", "-Wextra", "-Werror", "-Wno-unused-function",
                                         "-Wno-unused-variable", "-Wno-unused-parameter"};

const std::string kUnknownSymbol = "Unknown Symbol";
const std::string kHandlerWarning = " is never called in the CRUMB simulation";

/// The end of the cyber library's ARM-HEATER-PID: its last form, the control
/// step, runs before the function returns.
const std::string kArmHeaterPidEnd =
    "\tkeshPIDSetpoint(0, 150);\n\t{ int _pv = keshReadA(0); int _out = keshPIDCompute(_pv); keshWriteA(9, _out); }\n"
    "\treturn 0;\n}\n";

/// simulate in project, interrupted as a user would stop a script that loops
/// for ever, once `after` has passed; what it then shows.
std::string interruptedSimulate(const fs::path& project, std::chrono::milliseconds after) {
  ChildOptions options;
  options.cwd = project.string();
  options.in = options.out = StreamMode::Pipe;
  options.errIntoOut = true;
  std::string error;
  auto child = ChildProcess::start(
      {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "HOME=" + project.string(), KESH_CLI_PATH, "simulate"}, options,
      &error);
  if (!child) return error;
  child->closeInput();
  std::this_thread::sleep_for(after);
  ::kill(child->pid(), SIGINT);
  std::string shown = child->readAllOutput();
  child->wait();
  return shown;
}

/// What simulate shows for the template's script: run to its end, or, for one
/// that never ends, stopped once its line is there (a loaded machine may need
/// a longer run before it gets that far).
std::string simulated(const TemplateCase& c, const fs::path& project) {
  if (!c.loopsForEver) {
    RunResult r = runCli({"simulate"}, project);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("{\"type\":\"execution_complete\"}"), std::string::npos) << r.out;
    return r.out;
  }
  std::string shown;
  for (auto after = 500ms; after <= 32s && shown.find(c.shows) == std::string::npos; after *= 2) {
    shown = interruptedSimulate(project, after);
  }
  return shown;
}

/// The Nano's (toolID 20) sketch in a circuit file.
std::string sketchIn(const fs::path& cru) {
  Design design = DesignReader::read(readFile(cru));
  EXPECT_EQ(design.error, "") << cru;
  for (const auto& component : design.components) {
    if (component.toolID == "20") return component.sketch;
  }
  ADD_FAILURE() << "no Nano in " << cru;
  return "";
}

size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Templates, EverySimulatesWithoutAnUnknownSymbol) {
  for (const TemplateCase& c : kTemplates) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(runCli({"init", "p", "-t", c.name}, dir.path()).status, 0);
    std::string shown = simulated(c, dir.path() / "p");
    EXPECT_NE(shown.find(c.shows), std::string::npos) << shown;
    EXPECT_EQ(shown.find(kUnknownSymbol), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Button on D3 pressed"), std::string::npos) << "no button was pressed";
  }
}

TEST(Templates, EveryTranslatesWithItsReadmeCommandsIntoASketchForTheNano) {
  nano::Build* build = nano::Build::shared();
  if (build) {
    ASSERT_EQ(build->coreError(), "");
  }
  for (const TemplateCase& c : kTemplates) {
    SCOPED_TRACE(c.name);
    CrumbSandbox box;
    ASSERT_EQ(runCli({"init", "p", "-t", c.name}, box.work()).status, 0);
    const fs::path project = box.work() / "p";
    const fs::path cru = project / "simulation/main.cru";
    std::string sketch;
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"crumb"}, {"crumb", "src/main.kesh", "--open"}}) {
      SCOPED_TRACE(words.size());
      fs::remove(cru);
      RunResult r = runCli(words, project, box.env());
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(r.err, "");
      // The events template arms two interrupts whose handlers only the orchestrator runs.
      EXPECT_EQ(countOf(r.out, kHandlerWarning), c.name == "events" ? 2u : 0u) << r.out;
      EXPECT_EQ(countOf(r.out, "  ! "), countOf(r.out, kHandlerWarning)) << "no other warning\n" << r.out;
      if (sketch.empty()) sketch = sketchIn(cru);
      EXPECT_EQ(sketchIn(cru), sketch) << "both commands translate the same script";
    }
    EXPECT_TRUE(box.waitForStandIn()) << "--open started the simulator";
    if (sketch.find("int ARM_HEATER_PID(){") != std::string::npos) {
      EXPECT_NE(sketch.find(kArmHeaterPidEnd), std::string::npos) << sketch;
    }
    if (build) {
      EXPECT_EQ(build->compileAndLink(sketch, c.name, kWarnings), "");
    }
  }
}

}  // namespace
