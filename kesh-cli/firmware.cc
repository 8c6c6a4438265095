// Firmware info, build and flash. Texts the user sees are gathered at the top.
#include "firmware.h"

#include <fmt/format.h>

#include <filesystem>
#include <iostream>
#include <system_error>

#include "ansi.h"
#include "board_table.h"
#include "crumb_dir.h"
#include "firmware_options.h"
#include "lower_case.h"
#include "port_scan.h"
#include "repo_root.h"
#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTinyGoHome = "https://tinygo.org";
constexpr const char* kTinyGoGettingStarted = "https://tinygo.org/getting-started/";
constexpr const char* kArduinoCliDocs = "https://arduino.github.io/arduino-cli/";
constexpr const char* kArduinoIdeDownload = "https://www.arduino.cc/en/software";

// Colour indices handed to colour() for progress, success, notice and error marks.
constexpr int kProgress = 51, kGood = 46, kNotice = 226, kBad = 196;

// Defaults used when an option is absent; the baud stays text since it is only passed on as an
// avrdude argument.
constexpr const char* kDefaultBoard = "uno";
constexpr const char* kDefaultHex = "firmware.hex";
constexpr const char* kDefaultBaud = "115200";

// Short and long spellings set one key, so with readOptions the later of "-b mega --board nano"
// wins.
const OptionNames kBuildOptions{{"-b", "board"}, {"--board", "board"}, {"-o", "out"}, {"--out", "out"}};
const OptionNames kFlashOptions{
    {"-b", "board"}, {"--board", "board"}, {"-p", "port"}, {"--port", "port"}, {"--hex", "hex"}, {"--baud", "baud"}};

std::string usageError() { return "usage: kesh-cli firmware <build|flash|info> [options]"; }
std::string unknownSubcommand(const std::string& word) {
  return fmt::format("unknown firmware subcommand: {} (use build, flash, or info)", word);
}
std::string noRootForBuild() { return "firmware.go not found (run from the KESH-OS repository root)"; }
std::string sourceMissing(const std::string& path) { return "firmware.go not found at " + path; }
std::string noRootForFlash() { return "repository root not found"; }
std::string noPortFound() { return "no serial port found \u2014 specify with --port COM3"; }
// Shared tail of both no-tool errors; the flash error appends one more line after it.
std::string installHints() {
  return fmt::format("\n  Install TinyGo: {}\n  OR install Arduino IDE: {}", kTinyGoGettingStarted, kArduinoIdeDownload);
}
std::string noBuildTool() { return "no firmware build tool found" + installHints(); }
std::string noFlashTool() { return "no flash tool found" + installHints() + "\n  OR install avrdude separately"; }
std::string arduinoCliCannotBuild() {
  return "arduino-cli cannot compile Go firmware directly \u2014 install TinyGo or convert firmware.go to a C/Arduino "
         "sketch";
}
std::string hexMissing(const std::string& hex, const std::string& board) {
  return fmt::format("hex file not found: {}\n  Run: kesh-cli firmware build --board {}", hex, board);
}

// Resets the colour after the text so the rest of the output is plain.
void printProgress(const std::string& text) { std::cout << colour(kProgress) << text << kReset << "\n"; }
void printOk(const std::string& text) { std::cout << colour(kGood) << "[OK]" << kReset << " " << text << "\n"; }

// Returns the fallback only when the key is absent. An option given as an empty word keeps the
// empty value, so a --port "" still leads to auto-detection below.
std::string valueOr(const std::map<std::string, std::string>& values, const std::string& key,
                    const std::string& fallback) {
  auto it = values.find(key);
  return it == values.end() ? fallback : it->second;
}

// A relative path made absolute against the working directory; unchanged when that fails.
std::string absolutePath(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

std::string firmwareSourceIn(const std::string& root) { return (fs::path(root) / kFirmwareSource).string(); }

/// One outside tool of the info listing.
struct ToolLine {
  const char* program;
  const char* label;
  std::string missingHint;
};

// findTool returns an empty path when the program is not found; that choice picks the [OK] line
// with the path or the [--] line with the hint.
void printToolLine(const ToolLine& tool) {
  std::string path = findTool(tool.program);
  if (!path.empty()) {
    std::cout << "  " << colour(kGood) << "[OK]" << kReset << " " << tool.label << ": " << path << "\n";
  } else {
    std::cout << "  " << colour(kNotice) << "[--]" << kReset << " " << tool.label << ": not found ("
              << tool.missingHint << ")\n";
  }
}

// With no root found it prints the [!] line and stops. The size line is printed only when
// file_size succeeds, so an unreadable source still shows its path.
void printFirmwareSource() {
  std::string root = findRepoRoot();
  if (root.empty()) {
    std::cout << "  " << colour(kBad) << "[!]" << kReset << " firmware.go not found\n";
    return;
  }
  std::string source = firmwareSourceIn(root);
  std::cout << "  Firmware source: " << source << "\n";
  std::error_code ec;
  auto size = fs::file_size(source, ec);
  if (!ec) std::cout << "  Size: " << size << " bytes\n";
}

// TinyGo flashes from the Go source, not from a hex file, so only the source is checked to be a
// file. runTool's failure text, such as "exit status 5", is prefixed with the tool name.
CmdError flashWithTinyGo(const std::string& tinygo, const std::string& root, const std::string& board,
                         const std::string& port) {
  std::string source = firmwareSourceIn(root);
  if (!fileExists(source)) return sourceMissing(source);
  // The bold escape in place of a reset keeps the rest of the line highlighted.
  std::cout << colour(kProgress) << "[FIRMWARE]" << kBold << " Flashing with TinyGo to " << port << "...\n";
  auto failure = runTool({tinygo, "flash", "-target=" + tinyGoTarget(board), "-port=" + port, source});
  if (failure) return "TinyGo flash failed: " + *failure;
  printOk("Firmware flashed to " + port);
  return std::nullopt;
}

// The hex must exist before avrdude runs, and the error names the board as typed. Part and
// programmer come from the board table, e.g. mega gives atmega2560 and wiring. The ":i" in the -U
// argument names Intel HEX as the file's format.
CmdError flashWithAvrdude(const std::string& avrdude, const std::string& hex, const std::string& board,
                          const std::string& port, const std::string& baud) {
  if (!fileExists(hex)) return hexMissing(hex, board);
  std::string part = detectBoard(board), programmer = detectProgrammer(board);
  std::cout << colour(kProgress) << "[FIRMWARE]" << kBold << " Flashing " << fs::path(hex).filename().string()
            << " to " << port << " (" << part << ", " << programmer << ")...\n";
  auto failure = runTool(
      {avrdude, "-p", part, "-c", programmer, "-P", port, "-b", baud, "-D", "-U", "flash:w:" + hex + ":i"});
  if (failure) return "avrdude flash failed: " + *failure;
  printOk("Firmware flashed to " + port);
  return std::nullopt;
}

}  // namespace

// The subcommand is matched lower-cased, so "INFO" works and an unknown "Deploy" is reported as
// "deploy". info ignores the remaining words, and no words at all gives the usage error.
CmdError cmdFirmware(const CmdArgs& args) {
  if (args.empty()) return usageError();
  std::string sub = lowerCased(args[0]);
  CmdArgs rest(args.begin() + 1, args.end());
  if (sub == "info") {
    cmdFirmwareInfo();
    return std::nullopt;
  }
  if (sub == "build") return cmdFirmwareBuild(rest);
  if (sub == "flash") return cmdFirmwareFlash(rest);
  return unknownSubcommand(sub);
}

// Always returns normally; missing tools or source show up only as marked lines in the listing.
void cmdFirmwareInfo() {
  std::cout << colour(kProgress) << kBold << "Firmware Toolchain Status" << kReset << "\n\n";
  const std::string avrHint = "install Arduino IDE or AVR toolchain";
  for (const auto& tool : {ToolLine{"tinygo", "TinyGo", std::string("install from ") + kTinyGoHome},
                           ToolLine{"avr-gcc", "avr-gcc", avrHint}, ToolLine{"avrdude", "avrdude", avrHint},
                           ToolLine{"arduino-cli", "arduino-cli", std::string("install from ") + kArduinoCliDocs}}) {
    printToolLine(tool);
  }
  std::cout << "\n";
  printFirmwareSource();
  std::cout << "\n" << colour(kProgress) << "Arduino Uno (ATmega328P) specs:" << kReset << "\n"
            << "  Flash: 32KB (0.5KB bootloader)\n"
            << "  SRAM:  2KB\n"
            << "  EEPROM: 1KB\n"
            << "  Clock:  16MHz\n";
  std::cout << "\n" << colour(kProgress) << "To get started:" << kReset << "\n"
            << "  1. Install TinyGo: " << kTinyGoGettingStarted << "\n"
            << "     OR install Arduino IDE (bundles avr-gcc + avrdude)\n"
            << "  2. kesh-cli firmware build --board uno\n"
            << "  3. kesh-cli firmware flash --board uno --port COM3\n";
}

// Root and source file are checked before any tool is looked up. Tools are then tried in order
// TinyGo, arduino-cli, avr-gcc; only TinyGo builds, and the other two only explain why they
// cannot. The default output is firmware.hex in the root, while a given -o is resolved against the
// working directory.
CmdError cmdFirmwareBuild(const CmdArgs& args) {
  auto options = readOptions(args, kBuildOptions);
  std::string root = findRepoRoot();
  if (root.empty()) return noRootForBuild();
  std::string source = firmwareSourceIn(root);
  if (!fileExists(source)) return sourceMissing(source);
  std::string board = valueOr(options, "board", kDefaultBoard);
  std::string out = absolutePath(valueOr(options, "out", (fs::path(root) / kDefaultHex).string()));

  // The init-statement keeps the found path scoped to the TinyGo branch.
  if (std::string tinygo = findTool("tinygo"); !tinygo.empty()) {
    printProgress("[FIRMWARE] Building with TinyGo...");
    auto failure = runTool({tinygo, "build", "-target=" + tinyGoTarget(board), "-o", out, source});
    if (failure) return "TinyGo build failed: " + *failure;
    printOk("Firmware built: " + out);
    return std::nullopt;
  }
  if (!findTool("arduino-cli").empty()) {
    printProgress("[FIRMWARE] Building with arduino-cli...");
    return arduinoCliCannotBuild();
  }
  if (!findTool("avr-gcc").empty()) {
    printProgress("[FIRMWARE] avr-gcc found but firmware.go is TinyGo, not C.");
    std::cout << "  Install TinyGo, or convert firmware.go to an Arduino sketch.\n";
    return "firmware requires TinyGo to compile";
  }
  return noBuildTool();
}

// The port is settled before any tool lookup, so a missing port fails even when no flash tool is
// installed. The hex path is worked out in every case, but only the avrdude path uses it.
CmdError cmdFirmwareFlash(const CmdArgs& args) {
  auto options = readOptions(args, kFlashOptions);
  std::string root = findRepoRoot();
  if (root.empty()) return noRootForFlash();
  std::string board = valueOr(options, "board", kDefaultBoard);
  std::string hex = absolutePath(valueOr(options, "hex", (fs::path(root) / kDefaultHex).string()));
  std::string baud = valueOr(options, "baud", kDefaultBaud);

  // No --port, or an empty one, falls through to autoDetectPort, and only an empty result from
  // that is an error.
  std::string port = valueOr(options, "port", "");
  if (port.empty()) {
    port = autoDetectPort();
    if (port.empty()) return noPortFound();
    std::cout << colour(kProgress) << "[*]" << kReset << " Auto-detected port: " << port << "\n";
  }

  // TinyGo is preferred whenever it is found, even if avrdude is also present.
  if (std::string tinygo = findTool("tinygo"); !tinygo.empty()) return flashWithTinyGo(tinygo, root, board, port);
  std::string avrdude = findTool("avrdude");
  if (avrdude.empty()) return noFlashTool();
  return flashWithAvrdude(avrdude, hex, board, port, baud);
}
