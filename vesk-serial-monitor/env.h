// Scopes of the interpreter: variables, macros and struct definitions, with a
// parent chain.
//
// The global scope (made by NewEnv) is shared by every thread: its variables
// live in a table that reads and writes without locks, its macros and structs
// behind a lock. A macro-call scope lives on the stack of its call and belongs
// to the thread that made it, since runs on other threads (control port, event
// macros) start in the global scope: its tables need no lock and, for a few
// names, no heap.
#pragma once

#include <cstdint>
#include <atomic>
#include <cassert>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "local_vars.h"
#include "macro.h"
#include "name_hash.h"
#include "outer_var_places.h"
#include "shared_macros.h"
#include "var_table.h"

/// One scope. Variable and macro lookups walk to the parents; struct
/// definitions are looked up in the scope itself only.
class Env {
 public:
  /// A macro-call scope whose parent is the caller's scope. The parent outlives
  /// it: calls nest on the stack of one thread.
  explicit Env(Env& parent)
      : Parent(&parent),
        nextWithVars_(parent.mayHoldVars() ? &parent : parent.nextWithVars_),
        nextWithMacros_(parent.mayHoldMacros() ? &parent : parent.nextWithMacros_) {
#ifndef NDEBUG
    if (!parent.shared_) ++parent.children_;
#endif
  }
  ~Env() {
#ifndef NDEBUG
    if (Parent && !Parent->shared_ && !shared_) --Parent->children_;
#endif
  }
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

  /// (value, found) along the parent chain.
  std::pair<int64_t, bool> GetVar(std::string_view name) const { return GetVar(name, NameHash{}(name)); }
  /// The same, for a name whose NameHash is known (an atom's cached Hash);
  /// inline, as nearly every evaluation step comes here.
  std::pair<int64_t, bool> GetVar(std::string_view name, size_t hash) const {
    for (const Env* e = this; e; e = e->nextWithVars_) {
      if (auto v = e->ownVar(name, hash)) return {*v, true};
    }
    return {0, false};
  }
  /// This scope's own variable when it sits at position k of a call scope's
  /// table (null otherwise, and always for a shared scope, whose call-scope
  /// table stays empty). A scope's own table is searched first, so a match is
  /// what GetVar would find.
  [[gnu::always_inline]] const int64_t* ownVarAt(size_t k, std::string_view name, size_t hash) const {
    return locals_.valueAt(k, name, hash);
  }
  /// True for the global scope (or another scope that threads share).
  bool isShared() const { return shared_ != nullptr; }
  /// The value of a variable that this call scope's own table does not hold,
  /// where the place of the nearest scope holding it is kept already (see
  /// lookUpVarKeepingPlace); keptName is the name's text in InternedNames, or
  /// null for a name not kept there.
  [[gnu::always_inline]] bool keptOuterVar(const char* keptName, size_t hash, int64_t& value) const {
    return keptName && outerPlaces_.read(keptName, hash, value);
  }
  /// GetVar's value from a call scope, and the position of the name in this
  /// scope's own table (LocalVars::Location::index) when it is there. A place
  /// found in an enclosing scope is kept for keptOuterVar when keptName is given.
  struct VarLookup {
    int64_t value = 0;
    std::optional<size_t> ownIndex;
  };
  VarLookup lookUpVarKeepingPlace(std::string_view name, const char* keptName, size_t hash) const;
  /// Finds the macro along the parent chain for use; false when no scope
  /// defines it. A macro replaced meanwhile stays whole for the use.
  bool GetMacro(std::string_view name, size_t hash, MacroUse& use) const {
    for (const Env* e = this; e; e = e->nextWithMacros_) {
      if (e->shared_) {
        if (e->shared_->macros.find(name, hash, use)) return true;
      } else if (e->definitions_) {
        if (MacroPtr macro = e->ownDefinedMacro(name)) {
          use.hold(std::move(macro));
          return true;
        }
      }
    }
    return false;
  }

  /// This scope's own variable, if it holds one.
  std::optional<int64_t> ownVar(std::string_view name) const { return ownVar(name, NameHash{}(name)); }
  std::optional<int64_t> ownVar(std::string_view name, size_t hash) const {
    return shared_ ? shared_->vars.get(name, hash) : locals_.get(name, hash);
  }
  /// Writes the variable into this scope's own table.
  void setOwnVar(std::string_view name, int64_t value) { setOwnVar(name, NameHash{}(name), value); }
  void setOwnVar(std::string_view name, size_t hash, int64_t value);
  /// Where one of this scope's own variables lives, kept by a writer that sets
  /// it again and again (a loop counter) so that later writes need no lookup.
  struct OwnVarPlace {
    std::atomic<int64_t>* shared = nullptr;
    int64_t* local = nullptr;
  };
  /// setOwnVar through place, which the first write fills where it can.
  void setOwnVar(std::string_view name, size_t hash, int64_t value, OwnVarPlace& place) {
    if (place.shared) return place.shared->store(value, std::memory_order_release);
    if (place.local) {
      *place.local = value;
      return;
    }
    setOwnVar(name, hash, value);
    place = ownVarPlace(name, hash);
  }
  /// Binds the first count parameters of the macro this fresh call scope runs
  /// to values. The caller holds the macro for the scope's life, and its
  /// parameter names are marked as variable names already.
  void bindParameters(const Macro& macro, const int64_t* values, size_t count) {
    assertInnermost();
    for (size_t i = 0; i < count; ++i) {
      // A name given twice: the last operand wins.
      if (macro.DistinctArgs || !locals_.assign(macro.ArgNames[i], macro.ArgHashes[i], values[i]))
        locals_.addMarked(macro.ArgNames[i], macro.ArgHashes[i], values[i]);
    }
  }
  /// Writes the variable only if this scope's own table already holds it;
  /// check and write are one step, so another thread cannot slip in between.
  bool assignOwnVar(std::string_view name, size_t hash, int64_t value) {
    return shared_ ? shared_->vars.assign(name, hash, value) : locals_.assign(name, hash, value);
  }
  /// SET's write: into the immediate parent where that scope holds the name
  /// (deeper variables are shadowed), else into this scope's own table.
  void setVar(std::string_view name, size_t hash, int64_t value) {
    if (Parent && Parent->assignOwnVar(name, hash, value)) return;
    // Mostly a call scope's own variable, written here without a call.
    if (!shared_ && locals_.assign(name, hash, value)) return;
    setOwnVar(name, hash, value);
  }
  void setMacro(const std::string& name, Macro macro);
  void setStruct(const std::string& name, std::vector<std::string> fields);
  std::optional<std::vector<std::string>> ownStruct(const std::string& name) const;

  /// The enclosing scope; null for the global scope.
  Env* const Parent;

 private:
  friend std::shared_ptr<Env> NewEnv();

  /// The tables of a scope that several threads use.
  struct Shared {
    VarTable vars;
    SharedMacros macros;
    mutable std::mutex structMutex;
    std::map<std::string, std::vector<std::string>, std::less<>> structs;
  };
  /// A call scope's macros and structs, made by its first DEFUN or STRUCT.
  struct Definitions {
    std::map<std::string, MacroPtr, std::less<>> macros;
    std::map<std::string, std::vector<std::string>, std::less<>> structs;
  };

  /// The global scope.
  Env();
  OwnVarPlace ownVarPlace(std::string_view name, size_t hash);
  bool mayHoldVars() const { return shared_ || !locals_.empty(); }
  bool mayHoldMacros() const { return shared_ || (definitions_ && !definitions_->macros.empty()); }
  /// Checks, in debug builds, what a call scope about to gain a name relies
  /// on: it is the innermost scope of its thread (its own forms make names;
  /// SET writes a parent only where the name already is), so no scope below
  /// it exists then. The walks of later scopes see the new names, no earlier
  /// scope's walk has skipped them, and no kept outer place (OuterVarPlaces)
  /// can be hidden by them.
  void assertInnermost() const {
#ifndef NDEBUG
    assert(shared_ || children_ == 0);
#endif
  }
  Definitions& definitions();
  /// A call scope's own macro of this name, or null.
  MacroPtr ownDefinedMacro(std::string_view name) const;

  /// The walks' next stops: the nearest enclosing scope that held variables
  /// (macros) when this one was made, or that is shared, whose names may come
  /// any time.
  Env* const nextWithVars_;
  Env* const nextWithMacros_;
  /// Tables of a shared scope; null for a call scope.
  const std::unique_ptr<Shared> shared_;
  LocalVars locals_;
  /// Places of outer variables read from this call scope; empty for a shared scope.
  mutable OuterVarPlaces outerPlaces_;
  std::unique_ptr<Definitions> definitions_;
#ifndef NDEBUG
  /// Call scopes made under this call scope and still alive (shared scopes,
  /// which gain names any time, keep no count); counted for assertInnermost's check.
  int children_ = 0;
#endif
};

using EnvPtr = std::shared_ptr<Env>;

/// A new global scope, with empty tables, that threads share.
std::shared_ptr<Env> NewEnv();
