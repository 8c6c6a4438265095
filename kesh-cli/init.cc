// Scaffolding a project: the init arguments, the folders and files, the first manifest.
#include "init.h"

#include "ansi.h"
#include "cli_print.h"
#include "project_files.h"
#include "quoted.h"
#include "templates.h"

namespace {

// The template parseInitArgs fills in when no -t or --template flag is given, so "kesh-cli init p"
// alone scaffolds the basic template.
constexpr const char* kDefaultTemplate = "basic";
// List rows put a tab after names shorter than this.
constexpr size_t kListNameTabLimit = 8;

// Only the crumb template gets its own hint. Every other name, including one not in the template
// list, falls back to the reminder to start the runner first.
std::string closingHint(std::string_view templateName) {
  if (templateName == "crumb") return "Try: kesh-cli crumb src/main.kesh --open   (simulate in CRUMB)";
  return "Remember to start 'kesh-cli run' (or 'kesh-orchestrator') before pressing F5!";
}

// Builds the whole closing message and prints it with one printOut call: the bold completion line,
// the cd and code commands for the new folder, and the hint for the template.
void printClosingBlock(const std::string& projectName, std::string_view templateName) {
  std::string text = colour(kMagenta) + kBold + "\n[SYS] Workspace compilation complete." + kReset + "\n";
  text += painted(kCyan, "  cd " + projectName + "\n  code .") + "\n";
  text += painted(kYellow, "\n" + closingHint(templateName)) + "\n";
  printOut(text);
}

}  // namespace

// Reads the arguments left to right, so a later positional argument replaces an earlier name and a
// later -t replaces an earlier template: "a b -t blink -t events" gives project b with template
// events. *request is written only on success.
CmdError parseInitArgs(const CmdArgs& args, InitRequest* request) {
  InitRequest result;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-t" || arg == "--template") {
      // A template flag as the last argument has no value to take. The ++i below consumes the
      // value so it is not read again as a project name.
      if (i + 1 >= args.size()) return "--template requires a name";
      result.templateName = args[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      return "unknown flag " + arg;
    } else {
      result.projectName = arg;
    }
  }
  // Checked after the loop, so an empty name argument, no argument, or flags alone all give the
  // same message.
  if (result.projectName.empty()) return "missing project name";
  if (result.templateName.empty()) result.templateName = kDefaultTemplate;
  *request = result;
  return std::nullopt;
}

// Every check runs before anything is written: the arguments, then the template name, then whether
// the path exists as any kind of entry. A failed check therefore leaves the working folder
// unchanged.
CmdError cmdInit(const CmdArgs& args) {
  InitRequest request;
  if (CmdError error = parseInitArgs(args, &request)) return error;
  const ProjectTemplate* tpl = TemplateByName(request.templateName);
  if (!tpl) return "unknown template " + quotedText(request.templateName) + " (try 'kesh-cli list')";
  if (pathExists(request.projectName)) return "directory " + request.projectName + " already exists";

  printOut(painted(kCyan, "[*] Scaffolding " + request.projectName + " workspace (" + std::string(tpl->Name) + ")...\n"));
  // The project's own folder may lie under folders of the user's that are links;
  // below it, kesh-cli follows none.
  const std::string& root = request.projectName;
  // The root is made once. A failure there is reported against the first template folder, so the
  // message names a path under the root.
  CmdError rootFailed = makeFolders(root);
  for (std::string_view dir : tpl->Dirs) {
    std::string path = joinPath(root, dir);
    // The root and the relative folder are passed separately, so only the part below the root goes
    // through the no-links rule.
    if (CmdError error = rootFailed ? rootFailed : makeProjectFolders({root, std::string(dir)})) {
      return "failed to create " + path + ": " + *error;
    }
    printOut(painted(kGreen, "  + Created Directory: " + path + "\n"));
  }
  // Files are written only after every folder exists, and each text is trimmed first.
  for (const auto& [relative, text] : tpl->Files(root)) {
    std::string path = joinPath(root, relative);
    if (CmdError error = writeProjectFile({root, relative}, trimmed(text))) {
      return "failed to write " + path + ": " + *error;
    }
    printOut(painted(kGreen, "  + Injected File: " + path + "\n"));
  }
  printClosingBlock(request.projectName, tpl->Name);
  return std::nullopt;
}

// Rows follow the order of Templates. A name shorter than kListNameTabLimit gets a tab so the
// descriptions line up; "basic", at 5 characters, gets one.
void cmdList() {
  std::string text = colour(kMagenta) + kBold + "\nKESH-OS project templates:" + kReset + "\n";
  for (const ProjectTemplate& t : Templates) {
    text += "  " + painted(kGreen, t.Name) + (t.Name.size() < kListNameTabLimit ? "\t" : "") + "  " +
            std::string(t.Description) + "\n";
  }
  printOut(text);
}

// Writes the JSON text by hand, so keys always come in the order name, template, version, main,
// dependencies. Every name and value goes through quotedText for escaping.
std::string manifestJSON(const std::string& projectName, const std::string& templateName,
                         const std::map<std::string, std::string>& dependencies) {
  std::string text = "{\n";
  text += "  \"name\": " + quotedText(projectName) + ",\n";
  text += "  \"template\": " + quotedText(templateName) + ",\n";
  text += "  \"version\": \"1.0.0\",\n";
  text += "  \"main\": \"src/main.kesh\",\n";
  if (dependencies.empty()) {
    text += "  \"dependencies\": {}\n";
  } else {
    text += "  \"dependencies\": {\n";
    // left counts the entries still to write and reaches zero on the last one, which gets no
    // comma. With two dependencies, the first line ends ",\n" and the second "\n". The std::map
    // gives them in key order.
    size_t left = dependencies.size();
    for (const auto& [name, file] : dependencies) {
      text += "    " + quotedText(name) + ": " + quotedText(file) + (--left ? ",\n" : "\n");
    }
    text += "  }\n";
  }
  return text + "}\n";
}
