// Opening a pseudo-terminal that stands in for a board's serial line.
#pragma once

#include <string>

/// Both ends of a pseudo-terminal and the path of the port end.
struct PseudoTerminal {
  int master = -1;
  int slave = -1;
  std::string path;
};

/// Opens a pseudo-terminal in raw mode (no echo, no line editing, whatever the
/// program on it sets later), with neither end inherited by programs that tests
/// start: a hang-up of the far end must reach them. Throws when none opens.
PseudoTerminal openRawPseudoTerminal();
