// Device-folder listing for the port search and the port picker.
#include "port_scan.h"

#include <array>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr std::array<const char*, 3> kFlashPrefixes{"ttyACM", "ttyUSB", "cu."};
constexpr int kHighestComPort = 16;

// Returns the first of COM1 to COM16 that opens. The "\\.\" prefix lets names past COM9 open too,
// and share mode 0 passes over a port held open elsewhere. Outside Windows the result is always
// empty.
std::string firstOpenComPort() {
#ifdef _WIN32
  for (int n = 1; n <= kHighestComPort; ++n) {
    std::string name = "COM" + std::to_string(n);
    std::string device = "\\\\.\\" + name;
    HANDLE h = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      // The handle is only a probe, and it is closed before the name is returned.
      CloseHandle(h);
      return name;
    }
  }
#endif
  return "";
}

}  // namespace

std::vector<serialPort> scanSerialPorts(const std::string& folder) {
  std::vector<serialPort> rows;
  for (auto& path : usbSerialDevices(folder)) rows.push_back({std::move(path), "available", "USB Serial"});
  return rows;
}

std::string autoDetectPort(const std::string& folder) {
  std::string com = firstOpenComPort();
  if (!com.empty()) return com;
  // Prefix order decides, so any ttyACM device beats every ttyUSB one.
  for (const char* prefix : kFlashPrefixes) {
    auto paths = devicesWithPrefix(folder, prefix);
    if (!paths.empty()) return paths.front();
  }
  return "";
}
