// Quoting a value for kesh-cli's messages and the first manifest: between double
// quotes, with backslash escapes for everything that would not show plainly.
#pragma once

#include <string>
#include <string_view>

/// text in double quotes: \" and \\, \a \b \f \n \r \t \v, other control bytes,
/// DEL and invalid UTF-8 bytes as \xhh, other unprintable characters as \uhhhh or
/// \Uhhhhhhhh; printable characters as they are.
std::string quotedText(std::string_view text);
