// Reading the firmware subcommands' "option value" pairs.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cli_error.h"

/// Option words (matched exactly) and the key each one sets.
using OptionNames = std::vector<std::pair<std::string, std::string>>;

/// Reads words left to right: an option word takes the next word as its value;
/// a later one replaces an earlier one; an option that is the last word, and
/// every other word (also "--opt=value"), is ignored. Keys not given are absent.
std::map<std::string, std::string> readOptions(const CmdArgs& words, const OptionNames& names);
