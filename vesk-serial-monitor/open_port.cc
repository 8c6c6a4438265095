// Port choice among the USB serial devices, and opening the chosen port as the
// node link.
#include "open_port.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "serial_link.h"
#include "state.h"
#include "usb_serial_devices.h"

namespace {

bool isHeadless(const std::string& name) {
  return std::equal(name.begin(), name.end(), "none", "none" + 4, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

}  // namespace

std::optional<std::string> choosePort(const std::string& requested) {
  if (requested != "auto") return requested;
  // Only a board will do: the platform also lists on-board UARTs, and opening
  // one of those talks to whatever hangs on it, or to nothing at all.
  std::vector<std::string> boards = usbSerialDevices();
  if (boards.empty()) return std::nullopt;
  return boards.front();
}

std::string openPort(const std::string& pName, unsigned baudRate) {
  port.reset();
  if (isHeadless(pName)) return {};
  std::string error;
  port = SerialLink::open(pName, baudRate, &error);
  // The error names the port, which the user may not have typed ("auto", or no -port at all).
  return port ? std::string() : pName + ": " + error;
}
