// Script text preparation: byte-order mark, line comments, joined lines.
#include "script_text.h"

std::string prepareScriptText(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

  std::string out;
  out.reserve(text.size() + 1);
  for (;;) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // Cutting at ';' and then at '#' is cutting at the earlier of the two.
    line = line.substr(0, line.find_first_of(";#"));
    out.append(line);
    out.push_back(' ');
    if (eol == std::string_view::npos) break;
    text.remove_prefix(eol + 1);
  }
  return out;
}
