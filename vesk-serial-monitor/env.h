// Scopes of the interpreter: variables, macros and struct definitions, with a
// parent chain. Scopes are shared between threads: variables live in a table
// that reads and writes without locks, macros and structs behind a lock.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "name_hash.h"
#include "reader.h"
#include "var_table.h"

/// A user-defined form. Body nodes are shared with the tree that defined them.
struct Macro {
  std::vector<std::string> Args;
  std::vector<ExprPtr> Body;
};

using MacroPtr = std::shared_ptr<const Macro>;

/// One scope. Variable and macro lookups walk to the parents; struct
/// definitions are looked up in the scope itself only.
struct Env {
  explicit Env(std::shared_ptr<Env> parent) : Parent(std::move(parent)) {}

  /// (value, found) along the parent chain.
  std::pair<int64_t, bool> GetVar(std::string_view name) const;
  /// The same, for a name whose NameHash is known (an atom's cached Hash);
  /// inline, as nearly every evaluation step comes here.
  std::pair<int64_t, bool> GetVar(std::string_view name, size_t hash) const {
    for (const Env* e = this; e; e = e->Parent.get()) {
      if (auto v = e->vars_.get(name, hash)) return {*v, true};
    }
    return {0, false};
  }
  /// The macro along the parent chain; null when no scope defines it. A macro
  /// replaced meanwhile stays whole for the caller that holds it.
  MacroPtr GetMacro(std::string_view name) const;
  /// This scope's own variable, if it holds one.
  std::optional<int64_t> ownVar(std::string_view name) const;
  /// Writes the variable into this scope's own table.
  void setOwnVar(const std::string& name, int64_t value);
  void setOwnVar(std::string_view name, size_t hash, int64_t value);
  /// Writes the variable only if this scope's own table already holds it;
  /// check and write are one step, so another thread cannot slip in between.
  bool assignOwnVar(const std::string& name, int64_t value);
  bool assignOwnVar(std::string_view name, size_t hash, int64_t value);
  void setMacro(const std::string& name, Macro macro);
  void setStruct(const std::string& name, std::vector<std::string> fields);
  std::optional<std::vector<std::string>> ownStruct(const std::string& name) const;

  const std::shared_ptr<Env> Parent;

 private:
  // Variables take no lock of the scope's own; the lock guards macros and structs.
  VarTable vars_;
  mutable std::mutex mutex_;
  std::map<std::string, MacroPtr, std::less<>> Macros;
  std::map<std::string, std::vector<std::string>, std::less<>> Structs;
};

using EnvPtr = std::shared_ptr<Env>;

/// A new scope with empty tables; parent null for the global scope.
std::shared_ptr<Env> NewEnv(std::shared_ptr<Env> parent);
