// C escapes for text taken from a script into the sketch.
#include "c_escapes.h"

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

/// \a \b \f \n \r \t \v by name, any other control character as three octal
/// digits, which no following digit can lengthen (a hex escape would take it).
void appendControlEscape(std::string& out, unsigned char c) {
  static constexpr char kNamed[] = "abtnvfr";  // codes 7 to 13
  out.push_back('\\');
  if (c >= '\a' && c <= '\r') {
    out.push_back(kNamed[c - '\a']);
    return;
  }
  out.push_back(static_cast<char>('0' + ((c >> 6) & 7)));
  out.push_back(static_cast<char>('0' + ((c >> 3) & 7)));
  out.push_back(static_cast<char>('0' + (c & 7)));
}

template <typename Plain>
std::string escaped(std::string_view s, Plain plain) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (isControl(c)) {
      appendControlEscape(out, c);
    } else {
      plain(out, ch);
    }
  }
  return out;
}

}  // namespace

std::string cStringText(std::string_view s) {
  return escaped(s, [](std::string& out, char c) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  });
}

std::string cCommentText(std::string_view s) {
  return escaped(s, [](std::string& out, char c) { out.push_back(c); });
}
