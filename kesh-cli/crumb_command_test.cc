// Black-box tests of the crumb command: the circuit file read back with expat,
// design names and output paths, argument errors, warnings and strict mode.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_print.h"
#include "testing/crumb_sandbox.h"
#include "testing/design_reader.h"
#include "transpile.h"

namespace {

using namespace clitest;

// Translates with no warnings, as the first test asserts, so plain and strict runs behave alike
// and each path and name case depends only on the arguments.
constexpr const char* kCleanScript = "(LOG \"hi\")\n(WRITE D 13 1)\n(DELAY 100)\n";
// FROB and TWIDDLE each give one warning, so the script yields exactly the two warnings the
// strict-mode test counts; the LOG between them adds none.
constexpr const char* kTwoUnknowns = "(FROB 1)\n(LOG \"x\")\n(TWIDDLE 2)\n";

// Wraps text in the same colour codes the command prints, so expected output can be compared byte
// for byte; where the command puts the newline outside the paint, callers append it.
std::string line(int colourNumber, const std::string& text) { return painted(colourNumber, text); }

// The Nano's (toolID 20) sketch and the design name of a circuit file.
std::pair<std::string, std::string> nameAndSketch(const fs::path& cru) {
  // The whole file is parsed; a parse error is reported but the search still runs, so later
  // comparisons fail with their own messages.
  Design design = DesignReader::read(readFile(cru));
  EXPECT_EQ(design.error, "") << cru;
  // Only the first component with toolID "20" supplies the sketch; any other component is ignored.
  for (const auto& component : design.components) {
    if (component.toolID == "20") return {design.name, component.sketch};
  }
  // Marks the test failed without stopping it and returns an empty sketch, so the caller's
  // comparison fails as well.
  ADD_FAILURE() << "no Nano in " << cru;
  return {design.name, ""};
}

TEST(CrumbCommand, WritesCircuitHoldingTheSketchAndReportsIt) {
  CrumbSandbox box;
  box.writeScript("src/blink.kesh", kCleanScript);
  RunResult r = box.run({"crumb", "src/blink.kesh"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  // The expected sketch comes from calling the translator directly on the same absolute path, so
  // this test checks the command's output and file, not the translation.
  std::string script = (box.work() / "src/blink.kesh").string();
  TranspileResult expected = TranspileToC(script, false);
  ASSERT_FALSE(expected.error);
  ASSERT_TRUE(expected.warnings.empty());
  fs::path cru = box.work() / "simulation/blink.cru";
  std::string bytes = readFile(cru);
  const std::string& sketch = expected.sketch;
  // The command reports newlines as C lines and tabs as forms; for example, a sketch with 20
  // newlines and 3 tabs prints "20 C lines, 3 KESH forms".
  auto lines = std::count(sketch.begin(), sketch.end(), '\n');
  auto tabs = std::count(sketch.begin(), sketch.end(), '\t');
  // With no lines at all, the counts would show nothing about whether the sketch was written.
  ASSERT_GT(lines, 0);
  // The whole output must match: the absolute script path, the circuit's absolute path and byte
  // size, then the counts, with no warning lines between them.
  EXPECT_EQ(r.out, line(kCyan, "[*] Transpiling " + script + " -> Arduino C...\n") +
                       line(kGreen, "  + Generated circuit: " + cru.string() + " (" + std::to_string(bytes.size()) +
                                        " bytes)\n") +
                       line(kCyan, "    Transpiled sketch: " + std::to_string(lines) + " C lines, " +
                                       std::to_string(tabs) + " KESH forms\n"));
  auto [name, readSketch] = nameAndSketch(cru);
  EXPECT_EQ(name, "blink");
  EXPECT_EQ(readSketch, sketch);
  // The circuit file must be written 0644 and the folder the command creates 0755.
  EXPECT_EQ(modeOf(cru), 0644u);
  EXPECT_EQ(modeOf(box.work() / "simulation"), 0755u);
}

TEST(CrumbCommand, DesignNameAndOutputPath) {
  struct Case {
    const char* why;
    const char* script;  // written relative to the working folder
    std::vector<std::string> args;
    const char* output;  // relative to the working folder
    const char* name;
  };
  // Each case names the script file, the extra arguments, the expected output path relative to the
  // working folder, and the design name read back from the circuit.
  const Case cases[] = {
      {"no argument: the default script", "src/main.kesh", {}, "simulation/main.cru", "main"},
      {"only the last dot goes", "a.b.kesh", {"a.b.kesh"}, "simulation/a.b.cru", "a.b"},
      {"no extension keeps the whole name", "noext", {"noext"}, "simulation/noext.cru", "noext"},
      {"markup in the name is escaped", "R&D <x>.kesh", {"R&D <x>.kesh"}, "simulation/R&D <x>.cru", "R&D <x>"},
      {"output lands under the working folder", "../elsewhere/p.kesh", {"../elsewhere/p.kesh"},
       "simulation/p.cru", "p"},
      {"-o creates missing folders", "m.kesh", {"-o", "out/deep/x.cru", "m.kesh"}, "out/deep/x.cru", "m"},
      {"--out in the working folder", "m.kesh", {"m.kesh", "--out", "y.cru"}, "y.cru", "m"},
      {"a later script replaces an earlier one", "m.kesh", {"--verbose", "m.kesh"}, "simulation/m.cru", "m"},
  };
  // A fresh sandbox per case keeps one case's folders and files from hiding another case's
  // failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CrumbSandbox box;
    box.writeScript(c.script, kCleanScript);
    std::vector<std::string> args = {"crumb"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = box.run(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    fs::path cru = box.work() / c.output;
    // The printed path is compared with the normalized absolute output path, so a '../' script
    // still reports a path under the working folder.
    EXPECT_NE(r.out.find("  + Generated circuit: " + cru.lexically_normal().string() + " ("), std::string::npos)
        << r.out;
    EXPECT_EQ(nameAndSketch(cru).first, c.name);
    // The circuit's folder must be 0755, whether it is ./simulation or a deep folder created for
    // -o.
    EXPECT_EQ(modeOf(cru.parent_path()), 0755u);
  }
}

TEST(CrumbCommand, ErrorsWriteNothing) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::string message;  // empty: the loader's own error for the script
  };
  // Each case must exit with status 1 and create neither the simulation folder nor a Documents
  // copy.
  const Case cases[] = {
      {"-o without a path", {"-o"}, "--out requires a path"},
      {"--out last", {"m.kesh", "--out"}, "--out requires a path"},
      {"--crumb-dir without a path", {"m.kesh", "--crumb-dir"}, "--crumb-dir requires a path"},
      {"unknown flags are script names", {"m.kesh", "--verbose"}, "script not found: --verbose"},
      {"no script anywhere", {}, "no script specified and src/main.kesh does not exist"},
      {"the loader's error unchanged", {"inc.kesh"}, ""},
      {"output folder blocked by a file", {"m.kesh", "-o", "blocker/x.cru"}, "mkdir blocker: Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CrumbSandbox box;
    box.writeScript("m.kesh", kCleanScript);
    box.writeScript("inc.kesh", "(INCLUDE \"missing.kesh\")\n");
    // An empty file named blocker makes "-o blocker/x.cru" fail when the output folder is created.
    box.writeScript("blocker", "");
    std::vector<std::string> args = {"crumb"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string message = c.message;
    // An empty message means the translator's own error for inc.kesh, whose INCLUDE names a
    // missing file; "?" is used if translation unexpectedly succeeds, so the comparison then
    // fails.
    if (message.empty()) message = TranspileToC((box.work() / "inc.kesh").string(), false).error.value_or("?");
    RunResult r = box.run(args);
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.out.size(), errorLine(message).size());
    // Only the end of the output is compared, because some cases print the transpiling line before
    // the error.
    EXPECT_EQ(r.out.substr(r.out.size() - errorLine(message).size()), errorLine(message)) << r.out;
    EXPECT_FALSE(fs::exists(box.work() / "simulation"));
    EXPECT_FALSE(fs::exists(box.documents()));
  }
}

TEST(CrumbCommand, WarningsAreShownAndStrictModeStopsOnThem) {
  CrumbSandbox box;
  box.writeScript("w.kesh", kTwoUnknowns);
  std::string script = (box.work() / "w.kesh").string();
  TranspileResult expected = TranspileToC(script, false);
  // The lenient translation fixes the two expected warning texts; each is printed in yellow with
  // the "  ! " prefix, and the newline follows the paint.
  ASSERT_EQ(expected.warnings.size(), 2u);
  std::string warnings;
  for (const std::string& w : expected.warnings) warnings += line(kYellow, "  ! " + w) + "\n";
  std::string transpiling = line(kCyan, "[*] Transpiling " + script + " -> Arduino C...\n");

  RunResult strict = box.run({"crumb", "--strict", "w.kesh"});
  EXPECT_EQ(strict.status, 1);
  // In strict mode the warnings are still shown, then the error states their count, and nothing is
  // written.
  EXPECT_EQ(strict.out, transpiling + warnings + errorLine("strict mode: 2 warning(s) prevented generation"));
  EXPECT_FALSE(fs::exists(box.work() / "simulation"));

  RunResult lenient = box.run({"crumb", "w.kesh"});
  EXPECT_EQ(lenient.status, 0);
  // rfind at position 0 checks that the output starts with these lines; the lines after them
  // depend on the circuit's size.
  EXPECT_EQ(lenient.out.rfind(transpiling + warnings, 0), 0u) << lenient.out;
  // Without --strict, the circuit carries the same sketch despite the warnings.
  EXPECT_EQ(nameAndSketch(box.work() / "simulation/w.cru").second, expected.sketch);
}

// ATTENTION is a statement: in an expression the sketch calls the DEFUN of its
// name, in a statement it arms the interrupt. Each place is said once.
TEST(CrumbCommand, DefunNamedLikeAFormIsSaidForEachPlace) {
  CrumbSandbox box;
  // ATTENTION is used twice inside an expression and twice as a statement, to check that each kind
  // of place warns only once.
  box.writeScript("a.kesh",
                  "(DEFUN ATTENTION (x) (LOG (+ 1000 x)) (+ x 1))\n(LOG (+ 0 (ATTENTION 8)))\n(ATTENTION 2 1)\n"
                  "(LOG (ATTENTION 9))\n(ATTENTION 3 1)\n");
  RunResult r = box.run({"crumb", "a.kesh"});
  EXPECT_EQ(r.status, 0);
  const std::string named = "  ! DEFUN \"ATTENTION\" is named like the built-in form ATTENTION \u2014 ";
  const std::string warnings =
      line(kYellow, named + "in an expression, the sketch calls the DEFUN") + "\n" +
      line(kYellow, named + "in a statement, the sketch runs the built-in form in its place") + "\n";
  std::string transpiling = line(kCyan, "[*] Transpiling " + (box.work() / "a.kesh").string() + " -> Arduino C...\n");
  EXPECT_EQ(r.out.rfind(transpiling + warnings, 0), 0u) << r.out;
  // No further "  ! " line may follow the two expected warnings.
  EXPECT_EQ(r.out.find("  ! ", transpiling.size() + warnings.size()), std::string::npos) << r.out;
}

TEST(CrumbCommand, StrictWithoutWarningsChangesNothing) {
  CrumbSandbox box;
  box.writeScript("m.kesh", kCleanScript);
  // A plain run first gives the reference output and circuit bytes; the strict run then overwrites
  // the same file.
  RunResult plain = box.run({"crumb", "m.kesh"});
  std::string plainBytes = readFile(box.work() / "simulation/m.cru");
  RunResult strict = box.run({"crumb", "m.kesh", "--strict"});
  EXPECT_EQ(strict.status, 0);
  EXPECT_EQ(strict.out, plain.out);
  // Strict mode without warnings must leave the output and the circuit bytes unchanged.
  EXPECT_EQ(readFile(box.work() / "simulation/m.cru"), plainBytes);
}

}  // namespace
