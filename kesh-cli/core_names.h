// The names the board core already takes, as the sketch's C identifiers are
// spelt (upper-case letters, digits, underscores). The table is generated from
// the core itself by core_names.py and checked in as core_names.inc.
#pragma once

#include <string_view>

/// True when the sketch cannot declare id at all after the core's headers: a
/// macro, a declared name, or a special name of the compiler.
bool coreTakesName(std::string_view id);

/// True when id names a function-like macro: free as a variable, but a call
/// "id(" would be expanded by the preprocessor.
bool coreTakesFunctionName(std::string_view id);
