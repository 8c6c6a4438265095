// Finding serial devices that look like a USB-connected board: the automatic
// choice of the firmware flash command and the list of the port picker, which
// is the list the orchestrator's "auto" port takes its port from.
#pragma once

#include <string>
#include <vector>

#include "usb_serial_devices.h"

/// One row of the port picker's list.
struct serialPort {
  std::string Name;    ///< the device path
  std::string Status;  ///< always "available"
  std::string Desc;    ///< always "USB Serial"
  bool InUse = false;  ///< nothing detects a busy port yet
};

/// The picker's rows: "ttyACM*", then "ttyUSB*", then "cu.usb*", each sorted by name.
std::vector<serialPort> scanSerialPorts(const std::string& folder = deviceFolder());

/// The first port that the flash command can use; empty when there is none.
/// Tries COM1 to COM16 where the Windows device namespace exists, then the
/// first of "ttyACM*", "ttyUSB*", "cu.*" in the device folder.
std::string autoDetectPort(const std::string& folder = deviceFolder());
