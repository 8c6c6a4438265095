// One coloured console line: colour escape, text, reset, line feed.
#pragma once

#include <string>
#include <string_view>

#include "ansi.h"

/// The colour escape of `n`, the text, the reset and a line feed.
inline std::string colouredLine(int n, std::string_view text) {
  std::string line = colour(n);
  line.append(text);
  line.append(kReset);
  line.push_back('\n');
  return line;
}

/// The same line with the reset after the line feed, as some messages have it.
inline std::string colouredLineResetAfter(int n, std::string_view text) {
  std::string line = colour(n);
  line.append(text);
  line.push_back('\n');
  line.append(kReset);
  return line;
}
