// Backslash quoting of texts.
#include "quoted.h"

#include <fmt/format.h>
#include <utf8proc.h>

namespace {

// Letters, marks, numbers, punctuation and symbols show as themselves.
bool isPrintable(utf8proc_int32_t cp) {
  // Space is the only separator let through; other space characters, line and paragraph
  // separators, and the control, format, private-use, surrogate and unassigned categories fall to
  // the default and are escaped.
  if (cp == ' ') return true;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC: case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE: case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC: case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

// Only these nine ASCII bytes have a two-character form; every other byte, including each byte of
// a multi-byte UTF-8 sequence, gets nullptr.
const char* shortEscape(char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\v': return "\\v";
    default: return nullptr;
  }
}

}  // namespace

std::string quotedText(std::string_view text) {
  std::string out = "\"";
  for (size_t pos = 0; pos < text.size();) {
    unsigned char byte = static_cast<unsigned char>(text[pos]);
    // Checked before decoding, so a line feed comes out as \n rather than \x0a.
    if (const char* esc = shortEscape(text[pos])) {
      out += esc;
      ++pos;
      continue;
    }
    utf8proc_int32_t cp = -1;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                              static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
    // A byte that starts no valid sequence is escaped alone and decoding resumes at the next byte,
    // so a lone 0xff gives \xff and the text after it still shows.
    if (n <= 0 || byte < 0x20 || byte == 0x7f) {
      out += fmt::format("\\x{:02x}", byte);
      ++pos;
      continue;
    }
    if (isPrintable(cp)) {
      out.append(text.substr(pos, static_cast<size_t>(n)));
    } else if (cp <= 0xffff) {
      out += fmt::format("\\u{:04x}", cp);
    } else {
      out += fmt::format("\\U{:08x}", cp);
    }
    pos += static_cast<size_t>(n);
  }
  return out + "\"";
}
