// Device-folder listing for the port search and the port picker.
#include "port_scan.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "usb_serial_names.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 3> kFlashPrefixes{"ttyACM", "ttyUSB", "cu."};
constexpr int kHighestComPort = 16;

std::string firstOpenComPort() {
#ifdef _WIN32
  for (int n = 1; n <= kHighestComPort; ++n) {
    std::string name = "COM" + std::to_string(n);
    std::string device = "\\\\.\\" + name;
    HANDLE h = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return name;
    }
  }
#endif
  return "";
}

// Paths in folder whose names begin with prefix, sorted by name; none when the
// folder cannot be read.
std::vector<std::string> devicesWithPrefix(const std::string& folder, std::string_view prefix) {
  std::vector<std::string> paths;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0) paths.push_back((fs::path(folder) / name).string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace

std::string deviceFolder() {
  const char* override = std::getenv("KESH_DEV_DIR");
  return override && *override ? override : "/dev";
}

std::vector<serialPort> scanSerialPorts(const std::string& folder) {
  std::vector<serialPort> rows;
  for (std::string_view prefix : kUsbSerialPrefixes) {
    for (auto& path : devicesWithPrefix(folder, prefix)) rows.push_back({std::move(path), "available", "USB Serial"});
  }
  return rows;
}

std::string autoDetectPort(const std::string& folder) {
  std::string com = firstOpenComPort();
  if (!com.empty()) return com;
  for (const char* prefix : kFlashPrefixes) {
    auto paths = devicesWithPrefix(folder, prefix);
    if (!paths.empty()) return paths.front();
  }
  return "";
}
