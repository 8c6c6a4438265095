// The boards that the firmware commands know: avrdude's part and programmer
// names and TinyGo's target for each. Unknown names take the Uno's AVR
// settings with TinyGo's Nano target.
#pragma once

#include <string>

/// avrdude part name (-p) for a board name, compared without letter case.
std::string detectBoard(const std::string& board);
/// avrdude programmer name (-c) for a board name, compared without letter case.
std::string detectProgrammer(const std::string& board);
/// TinyGo -target value for a board name, compared without letter case.
std::string tinyGoTarget(const std::string& board);
