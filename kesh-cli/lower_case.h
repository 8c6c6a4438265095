// Lower-casing command words and package names, letter by letter.
#pragma once

#include <string>

/// text with every letter in lower case (Unicode simple mapping); a byte that
/// is not valid UTF-8 stays as it is.
std::string lowerCased(const std::string& text);
