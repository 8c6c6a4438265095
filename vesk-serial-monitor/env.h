// Scopes of the interpreter: variables, macros and struct definitions, with a
// parent chain. Scopes are shared between threads, so every table access locks.
#pragma once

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
  std::pair<int64_t, bool> GetVar(const std::string& name) const;
  std::optional<Macro> GetMacro(const std::string& name) const;
  /// This scope's own variable, if it holds one.
  std::optional<int64_t> ownVar(const std::string& name) const;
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
  mutable std::mutex mutex_;
  std::unordered_map<std::string, int64_t, NameHash, std::equal_to<>> Vars;
  std::map<std::string, Macro, std::less<>> Macros;
  std::map<std::string, std::vector<std::string>, std::less<>> Structs;
};

using EnvPtr = std::shared_ptr<Env>;

/// A new scope with empty tables; parent null for the global scope.
std::shared_ptr<Env> NewEnv(std::shared_ptr<Env> parent);
