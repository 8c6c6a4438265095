// Scopes of the interpreter: variables, macros and struct definitions, with a
// parent chain. Scopes are shared between threads, so every table access locks;
// a filter of the names a scope has ever held lets most misses (form names
// such as SET or + met as heads) pass a scope without taking its lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <string_view>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "reader.h"

/// A user-defined form. Body nodes are shared with the tree that defined them.
struct Macro {
  std::vector<std::string> Args;
  std::vector<ExprPtr> Body;
};

using MacroPtr = std::shared_ptr<const Macro>;

/// Hashes names (FNV-1a: names are short, and lookups are most of a loop's
/// work) so tables can be searched with any string type.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    return h;
  }
};

/// One scope. Variable and macro lookups walk to the parents; struct
/// definitions are looked up in the scope itself only.
struct Env {
  explicit Env(std::shared_ptr<Env> parent) : Parent(std::move(parent)) {}

  /// (value, found) along the parent chain.
  std::pair<int64_t, bool> GetVar(std::string_view name) const;
  /// The macro along the parent chain; null when no scope defines it. A macro
  /// replaced meanwhile stays whole for the caller that holds it.
  MacroPtr GetMacro(std::string_view name) const;
  /// This scope's own variable, if it holds one.
  std::optional<int64_t> ownVar(std::string_view name) const;
  /// Writes the variable into this scope's own table.
  void setOwnVar(const std::string& name, int64_t value);
  /// Writes the variable only if this scope's own table already holds it;
  /// check and write are one step, so another thread cannot slip in between.
  bool assignOwnVar(const std::string& name, int64_t value);
  void setMacro(const std::string& name, Macro macro);
  void setStruct(const std::string& name, std::vector<std::string> fields);
  std::optional<std::vector<std::string>> ownStruct(const std::string& name) const;

  const std::shared_ptr<Env> Parent;

 private:
  /// Bits of the hashes of every variable name this scope has held. Bits are
  /// only ever set, and set before the variable becomes visible, so a clear bit
  /// proves the name absent without the lock.
  class NameFilter {
   public:
    void add(size_t hash) { word(hash).fetch_or(bit(hash), std::memory_order_release); }
    bool mayHold(size_t hash) const { return (word(hash).load(std::memory_order_acquire) & bit(hash)) != 0; }

   private:
    static constexpr size_t kWords = 4;
    static uint64_t bit(size_t hash) { return uint64_t{1} << ((hash >> 8) & 63); }
    std::atomic<uint64_t>& word(size_t hash) { return words_[hash % kWords]; }
    const std::atomic<uint64_t>& word(size_t hash) const { return words_[hash % kWords]; }
    std::array<std::atomic<uint64_t>, kWords> words_{};
  };

  std::optional<int64_t> ownVarHashed(std::string_view name, size_t hash) const;

  mutable std::mutex mutex_;
  NameFilter varNames_;
  std::unordered_map<std::string, int64_t, NameHash, std::equal_to<>> Vars;
  std::map<std::string, MacroPtr, std::less<>> Macros;
  std::map<std::string, std::vector<std::string>, std::less<>> Structs;
};

using EnvPtr = std::shared_ptr<Env>;

/// A new scope with empty tables; parent null for the global scope.
std::shared_ptr<Env> NewEnv(std::shared_ptr<Env> parent);
