// The order in which "auto" considers the enumerated serial ports.
#pragma once

#include <string>
#include <vector>

/// The USB serial devices among names first, sorted by name, then every other
/// port in the order given. The enumeration lists on-board UARTs (ttyS*) in no
/// useful order, and a board is what "auto" is after.
std::vector<std::string> usbSerialFirst(std::vector<std::string> names);
