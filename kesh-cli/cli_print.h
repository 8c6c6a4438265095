// kesh-cli's console output: every text of its own goes to standard output,
// flushed at once so it keeps its place among the bytes of child processes.
#pragma once

#include <string>
#include <string_view>

/// Writes text to standard output and flushes it.
void printOut(std::string_view text);

/// text between the colour escape of role n and the reset.
std::string painted(int colourNumber, std::string_view text);

/// Colour roles of kesh-cli's messages.
inline constexpr int kRed = 196;
inline constexpr int kYellow = 226;
inline constexpr int kGreen = 46;
inline constexpr int kCyan = 51;
inline constexpr int kMagenta = 201;
