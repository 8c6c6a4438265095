// Text to XML character data, for the design name and the sketch of a circuit file.
#pragma once

#include <string>
#include <string_view>

/// `text` read as UTF-8, with markup characters, tab and line breaks written as
/// references and every character XML cannot carry (or invalid byte) as U+FFFD.
std::string xmlEscape(std::string_view text);
