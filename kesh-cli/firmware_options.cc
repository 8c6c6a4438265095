// Option reading for firmware build and flash.
#include "firmware_options.h"

std::map<std::string, std::string> readOptions(const CmdArgs& words, const OptionNames& names) {
  std::map<std::string, std::string> values;
  // Stopping at i + 1 drops an option that is the last word; ++i skips past the value just taken.
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    for (const auto& [word, key] : names) {
      if (words[i] == word) {
        values[key] = words[++i];
        break;
      }
    }
  }
  return values;
}
