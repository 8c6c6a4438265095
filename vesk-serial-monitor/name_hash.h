// Hashing and comparing of names (variables, macros, forms): names are a few
// bytes long and looked up on nearly every step of a script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

/// FNV-1a over the name's bytes; usable by tables searched with any string type.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    return h;
  }
};

/// Byte-wise equality; for names this short a plain loop beats a library call.
inline bool sameName(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  // Most names are a letter or two: the first byte decides before any loop.
  if (n == 0) return true;
  if (a[0] != b[0]) return false;
  for (size_t i = 1; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

/// sameName for a name that is often the very text the other one is (both
/// kept in InternedNames): the same place decides at once.
[[gnu::always_inline]] inline bool sameTextOrName(std::string_view a, std::string_view b) {
  return (a.data() == b.data() && a.size() == b.size()) || sameName(a, b);
}
