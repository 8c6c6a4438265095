// The banner, the help text and its command rows.
#include "banner_help.h"

#include <fmt/format.h>

#include <string>

#include "ansi.h"
#include "cli_print.h"

namespace {

// Printed before the banner art, so the art is drawn at the top of an emptied screen.
constexpr const char* kClearScreen = "\x1b[H\x1b[2J";

// Raw strings, so the backslashes in the block letters print as they stand.
constexpr const char* kBannerArt[] = {
    R"(   _  __ _____  ____   _   _           ____  _      ___ )",
    R"(  | |/ /| ____|/ ___| | | | |         / ___|| |    |_ _|)",
    R"(  | ' / |  _|  \___ \ | |_| |  _____ | |    | |     | | )",
    R"(  | . \ | |___  ___) ||  _  | |_____|| |___ | |___  | | )",
    R"(  |_|\_\|_____||____/ |_| |_|         \____||_____||___|)",
    R"(  ======================================================)",
};

/// One row of the help text: the command as typed and what it does.
struct HelpRow {
  const char* command;
  const char* description;
};

// Rows print in this order. A command longer than the 37-column field is not cut; it only pushes
// its description to the right.
constexpr HelpRow kHelpRows[] = {
    {"init/new <name> [--template <tpl>]", "Scaffold a project (basic, blink, events, pid, crumb)"},
    {"list", "List available templates"},
    {"add <pkg>", "Add a macro package to the project (cyber, pid)"},
    {"install", "Restore packages listed in kesh.json"},
    {"run [file]", "Launch the monitor and run a script interactively"},
    {"simulate [file]", "Run a script headlessly (no hardware, no serial)"},
    {"build [file]", "Compile a script to a .hex artifact"},
    {"send [file]", "Inject a script into a running monitor"},
    {"stop", "Halt the running script on the monitor"},
    {"flash [file]", "Burn a script into node permanent memory"},
    {"crumb [file] [--open] [--strict]", "Transpile LISP to an Arduino sketch and generate a CRUMB .cru"},
    {"crumb-open [file]", "Open a .cru (or the latest in ./simulation) in CRUMB"},
    {"firmware <build|flash|info>", "Build/flash firmware to real Arduino hardware (Uno/Nano/Mega)"},
    {"install-vscode", "Install KESH LISP extension for VS Code"},
    {"ports", "Scan and select serial ports interactively"},
    {"doctor", "Check toolchain health"},
    {"help", "Show this help"},
};

// Descriptions start in the 40th column: two spaces, then a 37-wide command field.
constexpr int kCommandColumnWidth = 37;

}  // namespace

void printBanner() {
  // The colour and bold opened here stay in force through every art line and the name line, and
  // end only at the reset below.
  std::string text = kClearScreen + colour(kGreen) + kBold + "\n";
  for (const char* line : kBannerArt) text += std::string(line) + "\n";
  text += "     KESH-OS V9.5 PACKAGE MANAGER\n";
  text += std::string(kReset) + "\n";
  printOut(text);
}

void printHelp() {
  std::string text = colour(kCyan) + kBold + "Usage: kesh-cli <command> [options]\n" + kReset + "\n";
  for (const HelpRow& row : kHelpRows) {
    // The field width comes from the second argument: "list" is padded with 33 spaces, so its
    // description starts in the 40th column like every other row's.
    text += fmt::format("  {:<{}}{}\n", row.command, kCommandColumnWidth, row.description);
  }
  text += kReset;
  text += painted(kYellow, "Environment: KESH_ORCHESTRATOR (exe path), KESH_PORT, KESH_BAUD, KESH_CRUMB_DIR") + "\n";
  // The whole text is built first and handed over in one call, rather than printed row by row.
  printOut(text);
}
