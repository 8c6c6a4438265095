// kesh-cli's fixed console texts: the banner, the help text and the version line.
#pragma once

#include <string_view>

inline constexpr std::string_view kVersionLine = "kesh-cli v1.0.0 (KESH-OS V9.5 package manager)";

/// Clears the screen and draws the program's name in block letters.
void printBanner();
/// The usage line, one row per command and the environment line.
void printHelp();
