// The command table and the single place where a command's error is shown.
#include "dispatch.h"

#include <string_view>

#include "banner_help.h"
#include "cli_print.h"
#include "commands.h"
#include "init.h"
#include "launcher.h"
#include "lower_case.h"
#include "packages.h"

namespace {

using Handler = CmdError (*)(const CmdArgs&);

/// One command word and the handler it names.
struct Command {
  // Maps the first argument to a command handler. An empty list or a help word prints the banner
  // and help. Any other word is lower-cased and matched against the table in order, and the
  // handler gets the remaining arguments. A handler's error is printed once in red after "[!] "
  // and gives exit status 1. An unmatched word prints the banner, the word in red and the help,
  // and gives status 2.
  std::string_view word;
  Handler handler;
};

CmdError listCommand(const CmdArgs& args) {
  // Only an exact "pkgs" lists packages; no argument or any other one lists templates.
  if (!args.empty() && args[0] == "pkgs") {
    cmdListPkgs();
  } else {
    cmdList();
  }
  return std::nullopt;
}

CmdError versionCommand(const CmdArgs&) {
  printOut(std::string(kVersionLine) + "\n");
  return std::nullopt;
}

// Words are lower case; the typed word is lower-cased before the lookup.
const Command kCommands[] = {
    {"init", cmdInit},
    {"new", cmdInit},
    {"list", listCommand},
    {"list-pkgs", [](const CmdArgs&) -> CmdError { cmdListPkgs(); return std::nullopt; }},
    {"add", cmdAdd},
    {"install", [](const CmdArgs&) { return cmdInstall({}); }},
    {"run", [](const CmdArgs& a) { return cmdRun(firstArg(a)); }},
    {"simulate", [](const CmdArgs& a) { return cmdSimulate(firstArg(a)); }},
    {"build", [](const CmdArgs& a) { return cmdBuild(firstArg(a)); }},
    {"send", [](const CmdArgs& a) { return cmdSend(firstArg(a)); }},
    {"stop", [](const CmdArgs&) { return cmdStop(); }},
    {"flash", [](const CmdArgs& a) { return cmdFlash(firstArg(a)); }},
    {"crumb", cmdCrumb},
    {"crumb-open", cmdCrumbOpen},
    {"firmware", cmdFirmware},
    {"install-vscode", cmdInstallVSCode},
    {"ports", cmdPorts},
    {"doctor", cmdDoctor},
    {"-v", versionCommand},
    {"--version", versionCommand},
    {"version", versionCommand},
};

// Checked before lower-casing, so HELP or -H is not a help word.
bool isHelpWord(std::string_view word) { return word == "help" || word == "--help" || word == "-h"; }

int unknownCommand(const std::string& word) {
  printBanner();
  printOut(painted(kRed, "Unknown command: " + word + "\n\n"));
  printHelp();
  return kExitUnknownCommand;
}

}  // namespace

std::string firstArg(const CmdArgs& args) { return args.empty() ? std::string() : args[0]; }

int dispatch(const std::vector<std::string>& args) {
  if (args.empty() || isHelpWord(args[0])) {
    printBanner();
    printHelp();
    return kExitOk;
  }
  std::string word = lowerCased(args[0]);
  for (const Command& command : kCommands) {
    if (command.word != word) continue;
    // The first matching word wins, and its handler never sees the command word itself.
    CmdError error = command.handler(CmdArgs(args.begin() + 1, args.end()));
    if (!error) return kExitOk;
    printOut(painted(kRed, "[!] " + *error) + "\n");
    return kExitCommandError;
  }
  return unknownCommand(word);
}
