// Script text written into the sketch's C source: inside a string literal, or
// inside a line comment. Control characters never reach the source as they are.
#pragma once

#include <string>
#include <string_view>

/// s made safe for the inside of a C string literal: backslash and double quote
/// behind a backslash, every control character (below 0x20, and 0x7F) as its C
/// escape; other bytes, UTF-8 included, as they are.
std::string cStringText(std::string_view s);

/// s made safe for a line comment: every control character as its C escape, so
/// nothing in it can end the comment's line; backslashes and all else unchanged.
std::string cCommentText(std::string_view s);
