// The doctor command. It never fails: every finding is a line of the report,
// and the last two checks run the simulation back end on the crumb template.
#include "doctor.h"

#include "file_write.h"
#include "own_executable.h"

#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>

#include "ansi.h"
#include "child_process.h"
#include "cli_print.h"
#include "commands.h"
#include "crumb_dir.h"
#include "crumbgen.h"
#include "launcher.h"
#include "project_files.h"
#include "template_texts.h"
#include "templates.h"
#include "transpile.h"

namespace fs = std::filesystem;

namespace {

// Texts of the health check.
constexpr std::string_view kTitle = "\nKESH-OS System Doctor";
// Prints a health report for the tool's setup. Each check prints one pass or fail line through a
// HealthReport, which remembers whether any check failed, and the summary picks its colour and
// text from that. The checks look for go and node on PATH, the orchestrator, the node wrapper in
// the working folder or above the executable, and the simulator folder. The template, filled in
// with the doctor project name, is then translated from a temporary file and also handed to the
// generator. The command returns no error whatever it finds.
constexpr std::string_view kAllGood = "\n[SYS] All systems nominal.";
constexpr std::string_view kIssues = "\n[SYS] Issues found \u2014 fix the flagged items above.";
// Fields in order: the colour code, the reset, the label left-aligned in 28 characters, then the
// detail.
constexpr std::string_view kPassLine = "  {}[OK]{} {:<28} {}\n";
constexpr std::string_view kFailLine = "  {}[!!]{} {:<28} {}\n";

constexpr std::string_view kGoLabel = "Go toolchain";
constexpr std::string_view kNodeLabel = "Node.js";
constexpr std::string_view kOrchestratorLabel = "kesh-orchestrator";
constexpr std::string_view kWrapperLabel = "kesh-node wrapper";
constexpr std::string_view kCrumbLabel = "CRUMB simulator";
constexpr std::string_view kTranspilerLabel = "LISP -> C transpiler";
constexpr std::string_view kGeneratorLabel = "CRUMB .cru generator";

constexpr std::string_view kInstalled = "installed";
constexpr std::string_view kNoGo = "go not on PATH";
constexpr std::string_view kNoNode = "node not on PATH";
constexpr std::string_view kNoOrchestrator = "kesh-orchestrator.exe not found (build vesk-serial-monitor)";
constexpr std::string_view kWrapperPresent = "kesh.js present";
constexpr std::string_view kNoWrapper = "kesh.js not found";
constexpr std::string_view kNoCrumb = "CRUMB not found (set KESH_CRUMB_DIR)";
constexpr std::string_view kSelfTestPassed = "self-test passed";
constexpr std::string_view kSelfTestError = "self-test error: ";
constexpr std::string_view kSelfTestWarnings = "self-test warnings: ";
constexpr std::string_view kWarningSeparator = "; ";
constexpr std::string_view kInjectsCleanly = "base template injects cleanly";

constexpr std::string_view kSelfTestProject = "doctor";
constexpr std::string_view kTempPattern = "kesh-doctor-XXXXXX.kesh";
// mkstemps leaves this many trailing characters alone, so the six X's before ".kesh" are replaced
// and the suffix is kept.
constexpr int kTempSuffixLength = 5;  // ".kesh"
constexpr const char* kWrapperPaths[] = {"kesh-node/kesh.js", "node_modules/kesh-node/kesh.js"};
// Tried in order, one, two and then three folders above the executable's folder.
constexpr const char* kWrapperAboveExecutable[] = {"../kesh-node/kesh.js", "../../kesh-node/kesh.js",
                                                   "../../../kesh-node/kesh.js"};

/// One run's report: prints check lines and remembers whether any failed.
class HealthReport {
 public:
  void doctorCheck(std::string_view name, bool pass, std::string_view detail) {
    // Once any check fails the report stays failed; a later pass does not reset it.
    if (!pass) allGood_ = false;
    printOut(fmt::format(fmt::runtime(pass ? kPassLine : kFailLine), colour(pass ? kGreen : kRed), kReset, name, detail));
  }
  bool allGood() const { return allGood_; }

 private:
  bool allGood_ = true;
};

std::string doctorScript() { return withProjectName(crumbTemplate, std::string(kSelfTestProject)); }

bool wrapperPresent() {
  for (const char* path : kWrapperPaths) {
    if (fileExists(path)) return true;
  }
  // The paths relative to the working folder are tried first, and only then the folders above the
  // executable.
  return !findKeshNode().empty();
}

// Passes when found is a path, which is then the detail.
void checkFound(HealthReport& report, std::string_view label, const std::string& found, std::string_view missing) {
  // An empty path means not found; otherwise the path itself is shown as the detail.
  report.doctorCheck(label, !found.empty(), found.empty() ? missing : std::string_view(found));
}

void checkProgram(HealthReport& report, std::string_view label, const std::string& program, std::string_view missing) {
  bool found = !findOnPath(program).empty();
  report.doctorCheck(label, found, found ? kInstalled : missing);
}

void checkTranspiler(HealthReport& report) {
  const std::string script = tempScript(doctorScript());
  TranspileResult result = TranspileToC(script, false);
  // The check leaves the temporary folder as it found it.
  std::error_code unremoved;
  // When tempScript gave an empty path, nothing is removed, and the transpile result is reported
  // as usual.
  if (!script.empty()) fs::remove(script, unremoved);
  // An error outranks warnings, and any warning fails the check; the warnings are shown joined
  // with "; ".
  if (result.error) {
    report.doctorCheck(kTranspilerLabel, false, std::string(kSelfTestError) + *result.error);
  } else if (!result.warnings.empty()) {
    report.doctorCheck(kTranspilerLabel, false,
                       std::string(kSelfTestWarnings) + fmt::format("{}", fmt::join(result.warnings, kWarningSeparator)));
  } else {
    report.doctorCheck(kTranspilerLabel, true, kSelfTestPassed);
  }
}

// The script text stands in for a sketch: the generator only has to carry it.
void checkGenerator(HealthReport& report) {
  CruResult result = GenerateCRU(doctorScript(), kSelfTestProject);
  report.doctorCheck(kGeneratorLabel, !result.error, result.error ? *result.error : std::string(kInjectsCleanly));
}

}  // namespace

// Creates a uniquely named file in the system temporary folder and writes the script into it. It
// returns the path, or empty text when the folder or the file cannot be had, and the caller
// removes the file.
std::string tempScript(std::string_view script) {
  std::error_code ec;
  fs::path folder = fs::temp_directory_path(ec);
  if (ec) return {};
  std::string path = (folder / kTempPattern).string();
  int fd = ::mkstemps(path.data(), kTempSuffixLength);
  if (fd < 0) return {};
  // A short write shows up as the self-test's own error.
  writeAll(fd, script);
  ::close(fd);
  return path;
}

std::string findKeshNode() {
  std::string base = ownExecutableFolder();
  // Empty text when the executable's folder is unknown; otherwise the first candidate that exists
  // wins.
  if (base.empty()) return {};
  for (const char* relative : kWrapperAboveExecutable) {
    std::string candidate = joinPath(base, relative);
    if (fileExists(candidate)) return candidate;
  }
  return {};
}

CmdError cmdDoctor(const CmdArgs&) {
  // The checks print their lines as they run, so the summary must come after the last check to
  // read the final allGood.
  printOut(colour(kMagenta) + kBold + std::string(kTitle) + kReset + "\n");
  HealthReport report;
  checkProgram(report, kGoLabel, "go", kNoGo);
  checkProgram(report, kNodeLabel, "node", kNoNode);
  checkFound(report, kOrchestratorLabel, keshOrchestratorPath(), kNoOrchestrator);
  bool wrapper = wrapperPresent();
  report.doctorCheck(kWrapperLabel, wrapper, wrapper ? kWrapperPresent : kNoWrapper);
  checkFound(report, kCrumbLabel, findCRUMBDir(""), kNoCrumb);
  checkTranspiler(report);
  checkGenerator(report);

  int summaryColour = report.allGood() ? kMagenta : kRed;
  std::string_view summary = report.allGood() ? kAllGood : kIssues;
  printOut(colour(summaryColour) + kBold + std::string(summary) + kReset + "\n");
  return std::nullopt;
}
