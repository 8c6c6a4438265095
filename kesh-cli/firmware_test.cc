// Tests of the firmware command with stand-in toolchains on PATH.
#include "firmware.h"

#include <gtest/gtest.h>

#include "board_table.h"
#include "testing/cli_sandbox.h"
#include "firmware_options.h"
#include "port_scan.h"

using sandbox::errorLine;
using sandbox::Sandbox;
namespace fs = std::filesystem;

namespace {

// The two install lines that both "no tool" errors end with.
const std::string kInstallHints =
    "\n  Install TinyGo: https://tinygo.org/getting-started/\n  OR install Arduino IDE: https://www.arduino.cc/en/software";

/// A sandbox whose "repo" folder holds firmware.go; commands run two levels below it.
struct RepoSandbox : Sandbox {
  // The source written here is 13 bytes, which the info test expects as its size. The work folder
  // is created so commands can run two levels below the root and must find it by searching upward.
  RepoSandbox() {
    write("repo/firmware.go", "package main\n");
    fs::create_directories(work());
  }
  fs::path repo() const { return root() / "repo"; }
  fs::path work() const { return repo() / "cmd" / "deep"; }
};

}  // namespace

// No subcommand gives the usage error; an unknown one is echoed lower-cased with status 1; "INFO"
// with an extra word still succeeds.
TEST(FirmwareCommand, DispatchesSubcommandsWithoutLetterCase) {
  RepoSandbox box;
  EXPECT_EQ(box.run({"firmware"}, box.work()).out, errorLine("usage: kesh-cli firmware <build|flash|info> [options]"));
  auto unknown = box.run({"firmware", "Deploy", "x"}, box.work());
  EXPECT_EQ(unknown.out, errorLine("unknown firmware subcommand: deploy (use build, flash, or info)"));
  EXPECT_EQ(unknown.status, 1);
  auto info = box.run({"firmware", "INFO", "ignored"}, box.work());
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("Firmware Toolchain Status"), std::string::npos);
}

// Board names are matched regardless of letter case, and an empty name or "uno " with a space
// falls back to uno's part and programmer. The TinyGo target is "arduino" only for an exact uno
// and "arduino-nano" for every other row.
TEST(FirmwareCommand, BoardTableIgnoresLetterCaseAndFallsBackToUnoWithNanoTarget) {
  struct Row {
    const char* board;
    const char* part;
    const char* programmer;
    const char* target;
  };
  for (const Row& r : {Row{"uno", "atmega328p", "arduino", "arduino"}, Row{"NANO", "atmega328p", "arduino", "arduino-nano"},
                       Row{"Mega", "atmega2560", "wiring", "arduino-nano"},
                       Row{"leonardo", "atmega32u4", "avr109", "arduino-nano"},
                       Row{"Nano-Every", "atmega4809", "jtag2updi", "arduino-nano"},
                       Row{"", "atmega328p", "arduino", "arduino-nano"},
                       Row{"uno ", "atmega328p", "arduino", "arduino-nano"}}) {
    EXPECT_EQ(detectBoard(r.board), r.part) << r.board;
    EXPECT_EQ(detectProgrammer(r.board), r.programmer) << r.board;
    EXPECT_EQ(tinyGoTarget(r.board), r.target) << r.board;
  }
}

// Each row checks one readOptions rule, named in its why text.
TEST(FirmwareCommand, OptionsTakeTheNextWordAndLaterOnesWin) {
  const OptionNames names{{"-b", "board"}, {"--board", "board"}, {"-o", "out"}};
  struct Row {
    CmdArgs words;
    std::map<std::string, std::string> expected;
    const char* why;
  };
  for (const Row& r : std::vector<Row>{
           {{"-b"}, {}, "an option as the last word is ignored"},
           {{"-b", "mega", "--board", "nano"}, {{"board", "nano"}}, "a later occurrence replaces an earlier one"},
           {{"--board=mega", "stray", "-o", "x.hex"}, {{"out", "x.hex"}}, "joined form and stray words are ignored"},
           {{"-b", "-o", "x.hex"}, {{"board", "-o"}}, "the value is taken even when it looks like an option"},
           {{"-B", "mega"}, {}, "option words are case-sensitive"},
       }) {
    EXPECT_EQ(readOptions(r.words, names), r.expected) << r.why;
  }
}

// "-o out/fw.hex" resolves against the work folder, the trailing "-b" is dropped, and MEGA maps to
// the arduino-nano target. avr-gcc is installed but not called, since TinyGo comes first.
TEST(FirmwareBuild, RunsTinyGoOnTheRootFoundTwoLevelsUp) {
  RepoSandbox box;
  box.tool("tinygo");
  box.tool("avr-gcc");
  auto outcome = box.run({"firmware", "build", "--board", "MEGA", "-o", "out/fw.hex", "-b"}, box.work());
  ASSERT_EQ(outcome.status, 0) << outcome.out;
  std::string out = (box.work() / "out/fw.hex").string();
  EXPECT_EQ(outcome.out, colour(51) + "[FIRMWARE] Building with TinyGo..." + kReset + "\n" + colour(46) + "[OK]" +
                             kReset + " Firmware built: " + out + "\n");
  auto calls = box.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].tool, "tinygo");
  EXPECT_EQ(calls[0].cwd, box.work().string()) << "tools run in kesh-cli's working folder";
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"build", "-target=arduino-nano", "-o", out,
                                                      (box.repo() / "firmware.go").string()}));

  // Run in the root with no options: board uno gives target arduino, and the output is
  // firmware.hex in the root.
  box.run({"firmware", "build"}, box.repo());
  EXPECT_EQ(box.calls().back().args, (std::vector<std::string>{"build", "-target=arduino", "-o",
                                                                (box.repo() / "firmware.hex").string(),
                                                                (box.repo() / "firmware.go").string()}))
      << "default board uno and output firmware.hex in the root";
}

// Each row installs the tools in its list, and the first in build order decides the outcome. A
// TinyGo exit status of 3 surfaces as "exit status 3", and the arduino-cli and avr-gcc paths fail
// even though both tools succeed when run.
TEST(FirmwareBuild, FallsBackThroughToolsAndReportsEachFailure) {
  struct Row {
    std::vector<std::string> tools;
    int tinygoStatus;
    std::string printed;
    std::string error;
  };
  for (const Row& r : std::vector<Row>{
           {{"tinygo", "arduino-cli"}, 3, colour(51) + "[FIRMWARE] Building with TinyGo..." + kReset + "\n",
            "TinyGo build failed: exit status 3"},
           {{"arduino-cli", "avr-gcc"}, 0, colour(51) + "[FIRMWARE] Building with arduino-cli..." + kReset + "\n",
            "arduino-cli cannot compile Go firmware directly \u2014 install TinyGo or convert firmware.go to a "
            "C/Arduino sketch"},
           {{"avr-gcc", "avrdude"}, 0,
            colour(51) + "[FIRMWARE] avr-gcc found but firmware.go is TinyGo, not C." + kReset +
                "\n  Install TinyGo, or convert firmware.go to an Arduino sketch.\n",
            "firmware requires TinyGo to compile"},
           {{"avrdude"}, 0, "", "no firmware build tool found" + kInstallHints},
       }) {
    RepoSandbox box;
    for (const auto& t : r.tools) box.tool(t, t == "tinygo" ? r.tinygoStatus : 0);
    auto outcome = box.run({"firmware", "build"}, box.repo());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, r.printed + errorLine(r.error)) << r.tools[0];
  }
}

// A folder named firmware.go fails the file check, since fileExists treats folders as absent. In
// both sandboxes no tool runs.
TEST(FirmwareBuild, NeedsARootWithFirmwareSourceAsAFile) {
  Sandbox outside;
  outside.tool("tinygo");
  EXPECT_EQ(outside.run({"firmware", "build"}, outside.root()).out,
            errorLine("firmware.go not found (run from the KESH-OS repository root)"));

  Sandbox folderNotFile;
  fs::create_directories(folderNotFile.root() / "firmware.go");
  folderNotFile.tool("tinygo");
  EXPECT_EQ(folderNotFile.run({"firmware", "build"}, folderNotFile.root()).out,
            errorLine("firmware.go not found at " + (folderNotFile.root() / "firmware.go").string()));
  EXPECT_TRUE(outside.calls().empty());
  EXPECT_TRUE(folderNotFile.calls().empty());
}

// kesh-cli's -b names the board, while avrdude's -b carries the baud (default 115200). The
// relative --hex is resolved against the work folder.
TEST(FirmwareFlash, AvrdudeGetsItsElevenArguments) {
  RepoSandbox box;
  box.tool("avrdude");
  box.write("repo/cmd/deep/build/fw.hex", ":00000001FF\n");
  auto outcome = box.run({"firmware", "flash", "--board", "mega", "--port", "COM4", "--hex", "build/fw.hex"}, box.work());
  ASSERT_EQ(outcome.status, 0) << outcome.out;
  std::string hex = (box.work() / "build/fw.hex").string();
  EXPECT_EQ(outcome.out, colour(51) + "[FIRMWARE]" + kBold + " Flashing fw.hex to COM4 (atmega2560, wiring)...\n" +
                             colour(46) + "[OK]" + kReset + " Firmware flashed to COM4\n");
  auto calls = box.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].cwd, box.work().string());
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"-p", "atmega2560", "-c", "wiring", "-P", "COM4", "-b", "115200",
                                                      "-D", "-U", "flash:w:" + hex + ":i"}));

  // The second run uses the default hex in the root, the short option spellings, and a baud of
  // 57600 passed through as given.
  box.write("repo/firmware.hex");
  box.run({"firmware", "flash", "-p", "/dev/ttyUSB3", "--baud", "57600", "-b", "Nano-Every"}, box.repo());
  EXPECT_EQ(box.calls().back().args,
            (std::vector<std::string>{"-p", "atmega4809", "-c", "jtag2updi", "-P", "/dev/ttyUSB3", "-b", "57600", "-D",
                                      "-U", "flash:w:" + (box.repo() / "firmware.hex").string() + ":i"}));
}

// TinyGo wins over avrdude, and the named hex file, which does not exist, is never checked.
TEST(FirmwareFlash, TinyGoFlashesTheSourceAndIgnoresTheHexFile) {
  RepoSandbox box;
  box.tool("tinygo");
  box.tool("avrdude");
  auto outcome = box.run({"firmware", "flash", "-b", "nano", "-p", "COM7", "--hex", "missing.hex"}, box.work());
  ASSERT_EQ(outcome.status, 0) << outcome.out;
  EXPECT_EQ(outcome.out, colour(51) + "[FIRMWARE]" + kBold + " Flashing with TinyGo to COM7...\n" + colour(46) +
                             "[OK]" + kReset + " Firmware flashed to COM7\n");
  auto calls = box.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].tool, "tinygo");
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"flash", "-target=arduino-nano", "-port=COM7",
                                                      (box.repo() / "firmware.go").string()}));
}

// Rows follow the order of checks: port, then tool lookup, then hex file, then tool status.
TEST(FirmwareFlash, ReportsEachFailureInOrder) {
  struct Row {
    std::vector<std::string> tools;
    int toolStatus;
    CmdArgs words;
    std::string error;
    const char* why;
  };
  for (const Row& r : std::vector<Row>{
           {{"tinygo", "avrdude"}, 0, {"flash"}, "no serial port found \u2014 specify with --port COM3",
            "no port given or found: fails before any tool runs"},
           {{}, 0, {"flash", "-p", "COM3"}, "no flash tool found" + kInstallHints + "\n  OR install avrdude separately",
            "neither tool installed"},
           {{"avrdude"}, 0, {"flash", "-p", "COM3", "-b", "Mega"},
            "hex file not found: HEX\n  Run: kesh-cli firmware build --board Mega", "board named as typed"},
           {{"tinygo"}, 5, {"flash", "-p", "COM3"}, "TinyGo flash failed: exit status 5", "tinygo status"},
           {{"avrdude"}, 2, {"flash", "-p", "COM3", "--hex", "../../firmware.go"}, "avrdude flash failed: exit status 2",
            "avrdude status"},
       }) {
    RepoSandbox box;
    for (const auto& t : r.tools) box.tool(t, r.toolStatus);
    std::vector<std::string> words{"firmware"};
    words.insert(words.end(), r.words.begin(), r.words.end());
    auto outcome = box.run(words, box.work());
    std::string error = r.error;
    // The word HEX in the expected text becomes the absolute default hex path, which is known only
    // once the sandbox exists.
    if (auto at = error.find("HEX"); at != std::string::npos) error.replace(at, 3, (box.repo() / "firmware.hex").string());
    EXPECT_EQ(outcome.status, 1) << r.why;
    EXPECT_NE(outcome.out.find(errorLine(error)), std::string::npos) << r.why << "\n" << outcome.out;
    // Rows with status 0 fail before any tool starts. The avrdude-status row points --hex at the
    // existing firmware.go, so avrdude does run there.
    if (r.toolStatus == 0) {
      EXPECT_TRUE(box.calls().empty()) << r.why;
    }
  }

  // With no repository root, flash fails before port or tool are looked at.
  Sandbox noRoot;
  noRoot.tool("tinygo");
  EXPECT_EQ(noRoot.run({"firmware", "flash", "-p", "COM3"}, noRoot.root()).out, errorLine("repository root not found"));
}

// The rows show pattern order ttyACM, then ttyUSB, then cu.*. Within a pattern the lower name
// wins, ttyACM0 over ttyACM1 listed before it, and ttyS0 and a bare tty match nothing.
TEST(FirmwareFlash, AutoDetectsTheFirstDeviceOfTheFirstMatchingPattern) {
  struct Row {
    std::vector<std::string> devices;
    std::string expected;
  };
  for (const Row& r : std::vector<Row>{
           {{"ttyUSB1", "cu.Bluetooth", "ttyACM1", "ttyACM0"}, "ttyACM0"},
           {{"ttyUSB1", "ttyUSB0", "cu.usbmodem1"}, "ttyUSB0"},
           {{"cu.Bluetooth", "ttyS0"}, "cu.Bluetooth"},
           {{"ttyS0", "tty"}, ""},
       }) {
    Sandbox box;
    for (const auto& d : r.devices) box.write(fs::path("dev") / d);
    // Here autoDetectPort is handed the sandbox's device folder directly.
    EXPECT_EQ(autoDetectPort(box.dev().string()), r.expected.empty() ? "" : (box.dev() / r.expected).string())
        << r.devices[0];
  }

  // The whole command prints the detected port as its first line and passes it to TinyGo as its
  // third argument.
  RepoSandbox box;
  box.tool("tinygo");
  box.write("dev/ttyUSB0");
  auto outcome = box.run({"firmware", "flash"}, box.repo());
  std::string port = (box.dev() / "ttyUSB0").string();
  EXPECT_EQ(outcome.out.substr(0, outcome.out.find('\n') + 1),
            colour(51) + "[*]" + kReset + " Auto-detected port: " + port + "\n");
  EXPECT_EQ(box.calls().at(0).args.at(2), "-port=" + port);
}

// A found tool shows its full path in the sandbox's bin folder; the three absent ones show their
// hints. Size 13 bytes is the sandbox's firmware.go.
TEST(FirmwareInfo, ListsToolsAndFirmwareSource) {
  RepoSandbox box;
  box.tool("avrdude");
  auto found = box.run({"firmware", "info"}, box.work()).out;
  EXPECT_NE(found.find("  " + colour(46) + "[OK]" + kReset + " avrdude: " + (box.bin() / "avrdude").string() + "\n"),
            std::string::npos);
  for (const std::string& line :
       {"  " + colour(226) + "[--]" + kReset + " TinyGo: not found (install from https://tinygo.org)\n",
        "  " + colour(226) + "[--]" + kReset + " avr-gcc: not found (install Arduino IDE or AVR toolchain)\n",
        "  " + colour(226) + "[--]" + kReset +
            " arduino-cli: not found (install from https://arduino.github.io/arduino-cli/)\n",
        "\n  Firmware source: " + (box.repo() / "firmware.go").string() + "\n  Size: 13 bytes\n\n",
        std::string("  SRAM:  2KB\n  EEPROM: 1KB\n  Clock:  16MHz\n"),
        std::string("  1. Install TinyGo: https://tinygo.org/getting-started/\n"
                    "     OR install Arduino IDE (bundles avr-gcc + avrdude)\n"
                    "  2. kesh-cli firmware build --board uno\n"
                    "  3. kesh-cli firmware flash --board uno --port COM3\n")}) {
    EXPECT_NE(found.find(line), std::string::npos) << line;
  }

  // With no root, info still succeeds and shows the [!] line in place of the source and size.
  Sandbox outside;
  auto missing = outside.run({"firmware", "info"}, outside.root());
  EXPECT_EQ(missing.status, 0);
  EXPECT_NE(missing.out.find("\n  " + colour(196) + "[!]" + kReset + " firmware.go not found\n\n"), std::string::npos);
}
