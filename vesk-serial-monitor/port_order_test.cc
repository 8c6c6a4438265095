// Tests of the order in which "auto" considers enumerated ports.
#include "port_order.h"

#include <gtest/gtest.h>

// Only the USB devices are sorted; every other name keeps its enumerated place. The file name
// alone decides, so a folder named like a device does not count.
TEST(PortOrder, UsbSerialDevicesComeFirstInNameOrder) {
  using Names = std::vector<std::string>;
  // One enumeration and the order expected back, with why naming the case in any failure.
  struct Case {
    const char* why;
    Names enumerated;
    Names ordered;
  } cases[] = {
      {"a board behind on-board UARTs comes first",
       {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyACM0"},
       {"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyS1"}},
      {"boards sorted by name across both kinds",
       {"/dev/ttyUSB1", "/dev/ttyS4", "/dev/ttyUSB0", "/dev/ttyACM1", "/dev/ttyACM0"},
       {"/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS4"}},
      {"no board: the enumeration's own order stays",
       {"/dev/ttyS3", "/dev/ttyS0", "/dev/ttyAMA0"},
       {"/dev/ttyS3", "/dev/ttyS0", "/dev/ttyAMA0"}},
      {"the macOS call-out device of a USB adapter is a board; other cu.* are not",
       {"/dev/cu.Bluetooth-Incoming-Port", "/dev/tty.usbmodem1411", "/dev/cu.usbmodem1411"},
       {"/dev/cu.usbmodem1411", "/dev/cu.Bluetooth-Incoming-Port", "/dev/tty.usbmodem1411"}},
      {"only the file name counts, not a folder that looks like a device",
       {"/dev/ttyUSB-links/ttyS0", "/dev/ttyUSB0"},
       {"/dev/ttyUSB0", "/dev/ttyUSB-links/ttyS0"}},
      {"Windows names have no USB mark and keep their order", {"COM4", "COM3"}, {"COM4", "COM3"}},
      {"nothing enumerated", {}, {}},
  };
  // For example, ttyUSB1, ttyS4, ttyUSB0, ttyACM1, ttyACM0 comes back as ACM0, ACM1, USB0, USB1,
  // then S4.
  for (const Case& c : cases) EXPECT_EQ(usbSerialFirst(c.enumerated), c.ordered) << c.why;
}
