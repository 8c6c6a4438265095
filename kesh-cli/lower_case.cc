// Unicode lower-casing.
#include "lower_case.h"

#include <utf8proc.h>

std::string lowerCased(const std::string& text) {
  std::string lower;
  for (size_t pos = 0; pos < text.size();) {
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                              static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
    // A malformed or truncated sequence gives a negative result: that one byte is copied as it is,
    // and the scan moves on.
    if (n <= 0) {
      lower += text[pos++];
      continue;
    }
    // Four bytes fit the UTF-8 encoding of any code point.
    utf8proc_uint8_t buf[4];
    lower.append(reinterpret_cast<char*>(buf), static_cast<size_t>(utf8proc_encode_char(utf8proc_tolower(cp), buf)));
    pos += static_cast<size_t>(n);
  }
  return lower;
}

