// Text to XML character data. Line breaks and tabs become references, so a
// whole sketch sits on one physical line of the circuit file.
#include "xml_escape.h"

#include "utf8.h"

namespace {

// The reference for a character that XML markup or line handling would alter,
// or an empty view when the character goes through as it is.
std::string_view referenceFor(char c) {
  switch (c) {
    case '"': return "&#34;";
    case '\'': return "&#39;";
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '\t': return "&#x9;";
    case '\n': return "&#xA;";
    case '\r': return "&#xD;";
    default: return {};
  }
}

// U+FFFE and U+FFFF are well-formed UTF-8 but no XML character.
bool isNonCharacter(std::string_view seq) { return seq == "\xEF\xBF\xBE" || seq == "\xEF\xBF\xBF"; }

}  // namespace

std::string xmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (std::string_view ref = referenceFor(c); !ref.empty()) {
      out += ref;
      ++i;
      continue;
    }
    size_t len = utf8SequenceLength(text, i);
    if (len == 0 || static_cast<unsigned char>(c) < 0x20 || isNonCharacter(text.substr(i, len))) {
      out += kReplacementChar;
      i += len == 0 ? 1 : len;
      continue;
    }
    out.append(text, i, len);
    i += len;
  }
  return out;
}
