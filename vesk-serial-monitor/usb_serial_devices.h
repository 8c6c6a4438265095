// The serial devices that look like a USB-connected board, found by name in the
// device folder: the orchestrator's "auto" port takes the first of them, and
// kesh-cli's port picker lists them all.
//
// The device folder is "/dev" unless the environment variable KESH_DEV_DIR
// names another one; tests point it at a temporary folder of stand-in devices.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

/// File-name prefixes of USB serial devices, in the order they are listed.
inline constexpr std::array<std::string_view, 3> kUsbSerialPrefixes{"ttyACM", "ttyUSB", "cu.usb"};

/// The folder searched for devices: KESH_DEV_DIR when set and non-empty, else "/dev".
std::string deviceFolder();

/// Paths in folder whose names begin with prefix, sorted by name; none when the
/// folder cannot be read.
std::vector<std::string> devicesWithPrefix(const std::string& folder, std::string_view prefix);

/// The USB serial devices in folder: "ttyACM*", then "ttyUSB*", then "cu.usb*",
/// each sorted by name.
std::vector<std::string> usbSerialDevices(const std::string& folder = deviceFolder());
