// The variable table of a macro-call scope. Such a scope belongs to the thread
// that made it and lives as long as one call, mostly holding a few parameters,
// so its table needs no lock and no heap until it outgrows a few entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "name_hash.h"

/// Name -> integer for one thread's use, searched front to back.
class LocalVars {
 public:
  LocalVars() = default;
  LocalVars(const LocalVars&) = delete;
  LocalVars& operator=(const LocalVars&) = delete;

  bool empty() const { return size_ == 0; }

  /// hash is NameHash of name. Inline: every variable read comes here.
  std::optional<int64_t> get(std::string_view name, size_t hash) const {
    if (const Entry* entry = find(name, hash)) return entry->value;
    return std::nullopt;
  }
  /// The value of entry k when it holds this name, else null: a cheap first
  /// look for a reader that remembers where it found the name before. Each
  /// name has one entry at most, so a match is the name's variable.
  [[gnu::always_inline]] const int64_t* valueAt(size_t k, std::string_view name, size_t hash) const {
    if (k >= size_ || k >= kInline) return nullptr;
    const Entry& entry = inline_[k];
    return entry.hash == hash && sameTextOrName(entry.name(), name) ? &entry.value : nullptr;
  }
  /// Where name's entry is: its value (null when the table has none) and its
  /// position, which valueAt can read back when it is below kInline.
  struct Location {
    const int64_t* value = nullptr;
    size_t index = 0;
  };
  Location locate(std::string_view name, size_t hash) const {
    const Entry* entry = find(name, hash);
    if (!entry) return {};
    const bool isInline = entry >= inline_ && entry < inline_ + kInline;
    return {&entry->value, isInline ? size_t(entry - inline_) : kInline};
  }
  /// Writes the variable only if it exists; false otherwise.
  bool assign(std::string_view name, size_t hash, int64_t value) {
    Entry* entry = const_cast<Entry*>(find(name, hash));
    if (!entry) return false;
    entry->value = value;
    return true;
  }
  /// Writes the variable, creating it when it does not exist.
  void set(std::string_view name, size_t hash, int64_t value) {
    if (!assign(name, hash, value)) add(name, hash, value);
  }
  /// Where an existing variable's value lives while the table does, if that
  /// place never moves (entries beyond the inline ones may); null otherwise.
  int64_t* lastingPlace(std::string_view name, size_t hash) {
    const Location at = locate(name, hash);
    return at.value && at.index < kInline ? &inline_[at.index].value : nullptr;
  }
  /// Creates a variable that the table does not hold yet.
  void add(std::string_view name, size_t hash, int64_t value);
  /// The same for a name whose text outlives the table and that is marked as
  /// a variable name already (a called macro's parameter): the table keeps no
  /// copy of it.
  void addMarked(std::string_view name, size_t hash, int64_t value) {
    if (size_ < kInline) {
      inline_[size_++] = {hash, value, name.data(), name.size()};
      return;
    }
    addBeyondInline(name, hash, value);
  }

 private:
  /// Plain data, so that a fresh table writes nothing into its inline entries.
  struct Entry {
    size_t hash;
    int64_t value;
    const char* nameData;
    size_t nameSize;
    std::string_view name() const { return {nameData, nameSize}; }
  };
  /// Entries beyond the inline ones, and copies of the names that add was given
  /// (a list, so that none moves); made when first needed.
  struct Overflow {
    std::vector<Entry> entries;
    std::forward_list<std::string> names;
  };
  /// Parameters and a loop variable or two fit without the heap.
  static constexpr size_t kInline = 4;

  const Entry* find(std::string_view name, size_t hash) const {
    const Entry* end = inline_ + (size_ < kInline ? size_ : kInline);
    for (const Entry* entry = inline_; entry != end; ++entry) {
      if (entry->hash == hash && sameName(entry->name(), name)) return entry;
    }
    return size_ > kInline ? findBeyondInline(name, hash) : nullptr;
  }
  const Entry* findBeyondInline(std::string_view name, size_t hash) const;
  Overflow& overflow();
  void addBeyondInline(std::string_view name, size_t hash, int64_t value);

  size_t size_ = 0;
  Entry inline_[kInline];
  std::unique_ptr<Overflow> overflow_;
};
