// Case mapping and C identifiers of script symbols.
#include "symbols.h"

#include <utf8proc.h>

#include "utf8.h"

namespace {

/// Calls visit(codepoint, bytes) for each character of s; an invalid byte is
/// one character with the code point -1.
template <typename Visit>
void forEachChar(std::string_view s, Visit visit) {
  for (size_t i = 0; i < s.size();) {
    size_t len = utf8SequenceLength(s, i);
    if (len == 0) {
      visit(utf8proc_int32_t{-1}, s.substr(i, 1));
      ++i;
      continue;
    }
    utf8proc_int32_t cp = 0;
    utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                     static_cast<utf8proc_ssize_t>(len), &cp);
    visit(cp, s.substr(i, len));
    i += len;
  }
}

/// The simple upper-case mapping. Sharp s has none: the library maps it to the
/// capital sharp s, which only the full mapping's special casing does not do.
utf8proc_int32_t simpleUpper(utf8proc_int32_t cp) { return cp == 0xDF ? cp : utf8proc_toupper(cp); }

void appendChar(std::string& out, utf8proc_int32_t cp) {
  utf8proc_uint8_t buf[4];
  utf8proc_ssize_t n = utf8proc_encode_char(cp, buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

/// One representative of a character's simple case-folding class. Lowering the
/// upper case joins the classes the folding joins (long s with s, Kelvin sign
/// with k); the Turkish dotted and dotless i fold only to themselves.
utf8proc_int32_t simpleFold(utf8proc_int32_t cp) {
  if (cp < 0 || cp == 0x130 || cp == 0x131) return cp;
  return utf8proc_tolower(simpleUpper(cp));
}

/// s with each valid character replaced by map(character); invalid bytes stay.
template <typename Map>
std::string mapChars(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  forEachChar(s, [&](utf8proc_int32_t cp, std::string_view bytes) {
    if (cp < 0) {
      out.append(bytes);
    } else {
      appendChar(out, map(cp));
    }
  });
  return out;
}

std::string folded(std::string_view s) { return mapChars(s, simpleFold); }

}  // namespace

std::string upperCase(std::string_view s) { return mapChars(s, simpleUpper); }

bool isCall(const Expr* n, std::string_view name) {
  if (!n || !n->IsList || n->List.empty()) return false;
  const Expr* head = n->List.front().get();
  if (!head || head->IsList) return false;
  return folded(head->Atom) == folded(name);
}

std::string callName(const Expr* n) {
  if (!n || !n->IsList || n->List.empty()) return "";
  const Expr* head = n->List.front().get();
  if (!head || head->IsList) return "";
  return upperCase(head->Atom);
}

std::string cIdent(std::string_view s) {
  std::string out;
  bool first = true;
  forEachChar(upperCase(s), [&](utf8proc_int32_t cp, std::string_view) {
    bool keep = (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
    if (keep) {
      out.push_back(static_cast<char>(cp));
    } else if (!first) {
      out.push_back('_');
    }
    first = false;
  });
  return out;
}
