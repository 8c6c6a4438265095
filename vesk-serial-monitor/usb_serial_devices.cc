// Finding USB serial devices by name in the device folder.
#include "usb_serial_devices.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string deviceFolder() {
  const char* override = std::getenv("KESH_DEV_DIR");
  // An empty variable counts the same as an unset one.
  return override && *override ? override : "/dev";
}

std::vector<std::string> devicesWithPrefix(const std::string& folder, std::string_view prefix) {
  std::vector<std::string> paths;
  std::error_code ec;
  // The error_code form never throws. An unreadable folder yields an empty list, and iteration
  // stops at the first error.
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.starts_with(prefix)) paths.push_back((fs::path(folder) / name).string());
  }
  // Sorted as strings, so "ttyUSB10" comes before "ttyUSB2".
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<std::string> usbSerialDevices(const std::string& folder) {
  std::vector<std::string> paths;
  // The order of kUsbSerialPrefixes is kept. Sorting happens only within each prefix's group.
  for (std::string_view prefix : kUsbSerialPrefixes) {
    std::vector<std::string> some = devicesWithPrefix(folder, prefix);
    paths.insert(paths.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
  }
  return paths;
}
