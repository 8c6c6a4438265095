// Names kept once for the life of the process. Two kept names are the same
// name exactly when they are the same pointer, so code that reads one name
// again and again (a parameter in a macro body, a macro's name at its call)
// compares a pointer instead of the name's bytes.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include "name_hash.h"

/// The kept names. Nothing is ever removed, so the table is bounded: past its
/// limits a new name is not kept, and its users compare bytes as before.
class InternedNames {
 public:
  /// Names longer than this are not kept; names are mostly a few letters.
  static constexpr size_t kMaxNameLength = 64;
  /// How many names the table keeps at most: thousands of times what a script
  /// has, and about 10 MiB at worst (names of the longest kept length).
  static constexpr size_t kMaxNames = size_t{1} << 16;

  /// The kept copy of name, made at its first request; its text, without a
  /// terminator, lasts as long as the process. Null when the name is not kept.
  const char* intern(std::string_view name);
  /// name's kept copy, or name itself when it is not kept.
  std::string_view keep(std::string_view name) {
    const char* kept = intern(name);
    return kept ? std::string_view(kept, name.size()) : name;
  }

 private:
  std::mutex mutex_;
  /// Node-based, so a kept name never moves when the table grows.
  std::unordered_set<std::string, NameHash, std::equal_to<>> names_;
};

/// The process's one table (state.cc), never destroyed.
extern InternedNames& internedNames;
