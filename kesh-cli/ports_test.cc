// Tests of the port picker against a temporary device folder.
#include "ports.h"

#include <gtest/gtest.h>

#include "testing/cli_sandbox.h"
#include "port_scan.h"

using sandbox::errorLine;
using sandbox::Sandbox;
namespace fs = std::filesystem;

namespace {

/// A device folder with three board-like devices and two that are not.
struct ThreeDevices : Sandbox {
  // Five files are written out of name order, and the scan leaves two of them out (ttyS0 and
  // cu.Bluetooth-Incoming), so the tests see both the filtering and the sorting.
  ThreeDevices() {
    for (const char* name : {"ttyUSB1", "ttyS0", "ttyACM0", "cu.Bluetooth-Incoming", "ttyUSB0"}) {
      write(fs::path("dev") / name);
    }
  }
  // The full path a row names: the sandbox's device folder joined with name.
  std::string device(const char* name) const { return (dev() / name).string(); }
};

}  // namespace

// ttyUSB1 is written before ttyUSB0 and cu.usbserial-1410 is added, so four rows come back:
// ttyACM0, ttyUSB0, ttyUSB1, then the cu.usb device. A folder that does not exist gives an empty
// list rather than an error.
TEST(PortScan, ListsPatternsInOrderAndNamesSortedWithinEach) {
  ThreeDevices box;
  box.write("dev/cu.usbserial-1410");
  std::vector<std::string> names;
  for (const auto& row : scanSerialPorts(box.dev().string())) {
    names.push_back(row.Name);
    EXPECT_EQ(row.Status, "available");
    EXPECT_EQ(row.Desc, "USB Serial");
    EXPECT_FALSE(row.InUse);
  }
  EXPECT_EQ(names, (std::vector<std::string>{box.device("ttyACM0"), box.device("ttyUSB0"), box.device("ttyUSB1"),
                                             box.device("cu.usbserial-1410")}));
  EXPECT_TRUE(scanSerialPorts((box.root() / "no-such-folder").string()).empty());
}

TEST(PortPicker, PrintsTheTableAndTheChosenPortsCommandLines) {
  ThreeDevices box;
  // Input 2 selects the second sorted row, ttyUSB0. The typed line is not echoed, so the prompt is
  // followed directly by the blank line printChoice starts with.
  auto outcome = box.run({"ports"}, box.root(), "2\n");
  ASSERT_EQ(outcome.status, 0) << outcome.out;
  // Rebuilds one table row. The device paths are longer than the 12-column field, so they are
  // printed whole with no padding, while "available" (9 characters) is padded with 3 spaces.
  auto row = [](int n, const std::string& name) {
    return "  " + colour(51) + "[" + std::to_string(n) + "]" + kReset + "    " + name + "  " + colour(46) +
           "available   " + kReset + "  USB Serial\n";
  };
  std::string usb0 = box.device("ttyUSB0");
  EXPECT_EQ(outcome.out, colour(51) + kBold + "Scanning serial ports..." + kReset + "\n\n" +
                             "  NUM     PORT          STATUS        DESCRIPTION\n" + "  " + std::string(55, '-') +
                             "\n" + row(1, box.device("ttyACM0")) + row(2, usb0) + row(3, box.device("ttyUSB1")) +
                             "\n" + colour(51) + "Select port number (or Enter to cancel): " + kReset + "\n" +
                             colour(46) + "[OK]" + kReset + " Selected: " + usb0 + " (USB Serial)\n\n" +
                             "Use this port with:\n  kesh-cli run --port " + usb0 +
                             "\n  kesh-cli firmware flash --port " + usb0 + "\n");
}

TEST(PortPicker, ReadsTheLeadingNumberOfTheTrimmedLine) {
  struct Row {
    std::string input;
    std::string outcome;  // the selected device, "Cancelled.", or the error's input
    const char* why;
  };
  // Each row gets a fresh box, and the 23-digit number is refused as out of range whatever its
  // sign.
  for (const Row& r : std::vector<Row>{
           {"2abc\n", "ttyUSB0", "text after the digits is ignored"},
           {"  3  \nrest\n", "ttyUSB1", "only the first line, trimmed"},
           {"+1", "ttyACM0", "a plus sign and no line feed"},
           {"   \n", "Cancelled.", "spaces only cancel"},
           {"", "Cancelled.", "end of input cancels"},
           {"0\n", "0", "below the first row"},
           {"-1\n", "-1", "negative"},
           {"4\n", "4", "beyond the last row"},
           {"abc\n", "abc", "no number"},
           {"--2\n", "--2", "two signs are no number"},
           {"99999999999999999999999\n", "99999999999999999999999", "too large for any integer"},
       }) {
    ThreeDevices box;
    auto outcome = box.run({"ports"}, box.root(), r.input);
    // What follows the prompt: the prompt's 9-character end "cancel): " and the reset code are
    // skipped.
    std::string tail = outcome.out.substr(outcome.out.find("cancel): ") + 9 + std::string(kReset).size());
    if (r.outcome == "Cancelled.") {
      EXPECT_EQ(tail, "Cancelled.\n") << r.why;
      EXPECT_EQ(outcome.status, 0) << r.why;
    } else if (r.outcome.rfind("tty", 0) == 0) {
      EXPECT_EQ(outcome.status, 0) << r.why;
      // printChoice's output begins with a line feed, so the match must start at 0.
      EXPECT_EQ(tail.find("\n" + colour(46) + "[OK]" + kReset + " Selected: " + box.device(r.outcome.c_str())), 0u)
          << r.why;
    } else {
      // Every invalid selection exits with status 1, and the error repeats the trimmed input.
      EXPECT_EQ(outcome.status, 1) << r.why;
      EXPECT_EQ(tail, errorLine("invalid selection: " + r.outcome)) << r.why;
    }
  }
}

TEST(PortPicker, LongNamesArePrintedWholeAndNoDevicesGivesHints) {
  Sandbox box;
  box.write("dev/cu.usbserial-1410");
  // A lone line feed cancels after the table is printed, which is all this part needs.
  auto outcome = box.run({"ports"}, box.root(), "\n");
  EXPECT_NE(outcome.out.find(kReset + std::string("    ") + (box.dev() / "cu.usbserial-1410").string() + "  " +
                             colour(46) + "available"),
            std::string::npos);

  // With no device written, the picker prints the hints and returns before reading input, so the
  // "1\n" is never used and the status is 0.
  Sandbox empty;
  auto none = empty.run({"ports"}, empty.root(), "1\n");
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, colour(51) + kBold + "Scanning serial ports..." + kReset + "\n\n" + colour(226) +
                          "No serial ports found." + kReset + "\n\n" +
                          "Make sure your Arduino is connected via USB.\nOn Windows: Device Manager > Ports (COM & LPT)\n");
}
