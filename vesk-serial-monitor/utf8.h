// UTF-8 decoding rule shared by the reader and the translation: a byte that does
// not start a well-formed sequence counts as one code point U+FFFD.
#pragma once

#include <cstddef>
#include <string_view>

/// The three-byte encoding of U+FFFD, which stands for each invalid byte.
inline constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";

/// Length in bytes of the well-formed UTF-8 sequence starting at text[pos],
/// or 0 when the byte there does not start one (then it counts as one byte).
size_t utf8SequenceLength(std::string_view text, size_t pos);
