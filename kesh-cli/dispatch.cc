// The command table and the single place where a command's error is shown.
#include "dispatch.h"

#include <utf8proc.h>

#include <string_view>

#include "banner_help.h"
#include "cli_print.h"
#include "commands.h"
#include "init.h"

namespace {

using Handler = CmdError (*)(const CmdArgs&);

/// One command word and the handler it names.
struct Command {
  std::string_view word;
  Handler handler;
};

CmdError listCommand(const CmdArgs&) {
  cmdList();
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
    {"-v", versionCommand},
    {"--version", versionCommand},
    {"version", versionCommand},
};

bool isHelpWord(std::string_view word) { return word == "help" || word == "--help" || word == "-h"; }

// Letter by letter; a byte that is not valid UTF-8 stays as it is.
std::string lowerCased(const std::string& word) {
  std::string lower;
  for (size_t pos = 0; pos < word.size();) {
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(word.data() + pos),
                              static_cast<utf8proc_ssize_t>(word.size() - pos), &cp);
    if (n <= 0) {
      lower += word[pos++];
      continue;
    }
    utf8proc_uint8_t buf[4];
    lower.append(reinterpret_cast<char*>(buf), static_cast<size_t>(utf8proc_encode_char(utf8proc_tolower(cp), buf)));
    pos += static_cast<size_t>(n);
  }
  return lower;
}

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
    CmdError error = command.handler(CmdArgs(args.begin() + 1, args.end()));
    if (!error) return kExitOk;
    printOut(painted(kRed, "[!] " + *error) + "\n");
    return kExitCommandError;
  }
  return unknownCommand(word);
}
