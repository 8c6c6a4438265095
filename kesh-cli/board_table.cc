// Board table lookups.
#include "board_table.h"

#include <array>

#include "lower_case.h"

namespace {

/// One row of the board table.
struct BoardRow {
  const char* name;
  const char* part;
  const char* programmer;
  const char* tinyGoTarget;
};

// Names are stored in lower case, because lookups compare against the lower-cased input.
constexpr std::array<BoardRow, 5> kBoards{{
    {"uno", "atmega328p", "arduino", "arduino"},
    {"nano", "atmega328p", "arduino", "arduino-nano"},
    {"mega", "atmega2560", "wiring", "arduino-nano"},
    {"leonardo", "atmega32u4", "avr109", "arduino-nano"},
    {"nano-every", "atmega4809", "jtag2updi", "arduino-nano"},
}};
// Every other name, the empty one included.
constexpr BoardRow kFallback{"", "atmega328p", "arduino", "arduino-nano"};

// Returns a reference into the constant table, which stays valid. The first matching row wins:
// "NANO" becomes "nano" and gives atmega328p. A name such as "pro-mini" gives the fallback.
const BoardRow& rowFor(const std::string& board) {
  std::string lower = lowerCased(board);
  for (const auto& row : kBoards) {
    if (lower == row.name) return row;
  }
  return kFallback;
}

}  // namespace

// Each lookup copies the row's text into a new string.
std::string detectBoard(const std::string& board) { return rowFor(board).part; }
std::string detectProgrammer(const std::string& board) { return rowFor(board).programmer; }
std::string tinyGoTarget(const std::string& board) { return rowFor(board).tinyGoTarget; }
