// Quoting of names inside warning texts.
#include "transpile_messages.h"

#include <fmt/format.h>

#include "utf8.h"

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    // A multi-byte UTF-8 sequence (length above 1) is copied as it stands; any other byte, valid
    // or not, advances by one and is escaped if needed.
    size_t len = utf8SequenceLength(s, i);
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (len > 1) {
      out.append(s.substr(i, len));
      i += len;
      continue;
    }
    ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        // Remaining control bytes and every byte from 0x7F up become two-digit hex escapes, so
        // 0x01 gives \x01 and 0xFF gives \xff.
        if (c < 0x20 || c >= 0x7F) {
          out += fmt::format("\\x{:02x}", c);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}
