// Choosing and opening the node's serial port, shared by the console monitor and the IPC mode.
#pragma once

#include <optional>
#include <string>

/// "auto" (lower case only) names the first USB serial device, as kesh-cli's
/// port picker lists them (usbSerialDevices); any other value is a port name as
/// it is. nullopt when "auto" finds no such device.
std::optional<std::string> choosePort(const std::string& requested);

/// Opens pName at baudRate (8N1, blocking reads) and sets `port`; "none" in any
/// letter case runs headless. Returns "PNAME: " and the platform's error text,
/// empty on success.
std::string openPort(const std::string& pName, unsigned baudRate);
