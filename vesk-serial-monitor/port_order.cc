// Ordering enumerated ports so that a plugged-in board comes first.
#include "port_order.h"

#include <algorithm>

#include "usb_serial_names.h"

std::vector<std::string> usbSerialFirst(std::vector<std::string> names) {
  auto others = std::stable_partition(names.begin(), names.end(),
                                      [](const std::string& name) { return isUsbSerialDevice(name); });
  std::sort(names.begin(), others);
  return names;
}
