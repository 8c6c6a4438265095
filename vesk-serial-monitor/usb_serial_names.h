// Device names of USB serial adapters, the way boards show up: the port picker
// lists only these, and "auto" prefers them to on-board UARTs.
#pragma once

#include <array>
#include <string_view>

/// File-name prefixes of USB serial devices, in the order the port picker lists them.
inline constexpr std::array<std::string_view, 3> kUsbSerialPrefixes{"ttyACM", "ttyUSB", "cu.usb"};

/// True when the last component of path begins with one of kUsbSerialPrefixes.
inline bool isUsbSerialDevice(std::string_view path) {
  size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (std::string_view prefix : kUsbSerialPrefixes) {
    if (name.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}
