// Port choice as the IPC mode meets it: "auto" takes the first USB serial
// device of the device folder and nothing else.
#include "open_port.h"

#include <gtest/gtest.h>

#include "testing/device_folder.h"
#include "testing/fake_node.h"
#include "testing/program_process.h"

namespace {

using std::chrono::seconds;

TEST(OpenPortProgram, AutoInIpcModeTakesTheFirstUsbSerialDeviceOrFailsSilently) {
  DeviceFolder dev;
  dev.addFile("ttyS0");
  dev.addFile("ttyAMA0");
  dev.addFile("cu.Bluetooth-Incoming-Port");
  ProgramProcess none({KESH_ORCHESTRATOR_PATH, "-ipc", "-port", "auto"});
  EXPECT_EQ(none.waitExit(seconds(30)), 1) << "an on-board UART is no board";
  EXPECT_EQ(none.output(), "");

  // ttyACM* comes before ttyUSB*, as in the port picker's list.
  FakeNode node;
  dev.addLink("ttyACM0", node.path());
  dev.addFile("ttyUSB0");
  ProgramProcess board({KESH_ORCHESTRATOR_PATH, "-ipc", "-port", "auto"});
  const std::string ready = "{\"type\":\"ready\",\"msg\":\"Connected on " + (dev.path() / "ttyACM0").string() + "\"}\n";
  EXPECT_TRUE(board.waitForOutput(ready, seconds(30))) << board.output();
  board.closeInput();
  EXPECT_EQ(board.waitExit(seconds(30)), 0);
}

}  // namespace
