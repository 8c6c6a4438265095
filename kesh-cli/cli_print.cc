// kesh-cli's console output.
#include "cli_print.h"

#include <cstdio>

#include "ansi.h"

void printOut(std::string_view text) {
  // fwrite with an explicit length writes every byte, NULs included.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// The reset after the text keeps later output uncoloured.
std::string painted(int colourNumber, std::string_view text) {
  return colour(colourNumber) + std::string(text) + kReset;
}
