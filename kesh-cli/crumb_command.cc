// The crumb command: a script translated into a sketch, wrapped into a circuit
// file in ./simulation (or where -o says), and on request opened in CRUMB.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "cli_print.h"
#include "commands.h"
#include "crumb_open.h"
#include "crumb_texts.h"
#include "crumbgen.h"
#include "launcher.h"
#include "project_files.h"
#include "transpile.h"

namespace fs = std::filesystem;
using namespace crumb_texts;

namespace {

constexpr const char* kSimulationFolder = "simulation";
constexpr const char* kCircuitExtension = ".cru";

/// The crumb command's arguments as read left to right.
struct CrumbOptions {
  std::string script;
  std::string out;
  std::string crumbDir;
  bool open = false;
  bool strict = false;
};

CmdError readOptions(const CmdArgs& args, CrumbOptions* options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-o" || arg == "--out") {
      if (++i == args.size()) return std::string(kOutFlagMissing);
      options->out = args[i];
    } else if (arg == "--crumb-dir") {
      if (++i == args.size()) return std::string(kCrumbDirMissing);
      options->crumbDir = args[i];
    } else if (arg == "--open") {
      options->open = true;
    } else if (arg == "--strict") {
      options->strict = true;
    } else {
      options->script = arg;
    }
  }
  return std::nullopt;
}

// The script's base name without its last "." and what follows.
std::string designName(const std::string& scriptPath) {
  std::string base = fs::path(scriptPath).filename().string();
  size_t dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

// Each translated form starts one tab-indented line, so tabs count the forms.
size_t countForms(const std::string& sketch) { return std::count(sketch.begin(), sketch.end(), '\t'); }

std::string absolutePath(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return ec ? path : joinPath("", absolute.string());
}

}  // namespace

CmdError cmdCrumb(const CmdArgs& args) {
  CrumbOptions options;
  if (CmdError error = readOptions(args, &options)) return error;
  std::string script;
  if (CmdError error = resolveScriptFile(options.script, &script)) return error;

  printOut(painted(kCyan, fmt::format(kTranspiling, script)));
  TranspileResult translation = TranspileToC(script, options.strict);
  if (translation.error) return translation.error;
  for (const std::string& warning : translation.warnings) {
    printOut(painted(kYellow, fmt::format(kWarning, warning)) + "\n");
  }
  if (options.strict && !translation.warnings.empty()) {
    return fmt::format(kStrictStopped, translation.warnings.size());
  }

  std::string name = designName(script);
  std::string out = options.out.empty() ? joinPath(kSimulationFolder, name + kCircuitExtension) : options.out;
  // Inside the working directory no link is followed; an -o path elsewhere is
  // the user's own choice of folder.
  ProjectPlace place = projectPlace(out);
  std::string folder = fs::path(place.relative).parent_path().string();
  CmdError folderFailed = place.root == "." ? (folder.empty() ? std::nullopt : makeProjectFolders({".", folder}))
                                            : makeFolders(place.root);
  if (folderFailed) return folderFailed;
  CruResult circuit = GenerateCRU(translation.sketch, name);
  if (circuit.error) return circuit.error;
  if (CmdError error = WriteCRU(out, circuit.bytes)) return error;

  std::string written = absolutePath(out);
  const std::string& sketch = translation.sketch;
  printOut(painted(kGreen, fmt::format(kGenerated, written, circuit.bytes.size())));
  printOut(painted(kCyan, fmt::format(kSketchCounts, std::count(sketch.begin(), sketch.end(), '\n'),
                                      countForms(sketch))));
  if (options.open) return crumbOpen(written, options.crumbDir);
  return std::nullopt;
}
