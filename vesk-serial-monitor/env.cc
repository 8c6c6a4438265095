// Scopes of the interpreter.
#include "env.h"

// NewEnv can't use std::make_shared here, because the Env() constructor is private and only this
// friend function may call it.
std::shared_ptr<Env> NewEnv() { return std::shared_ptr<Env>(new Env()); }

// The global scope has no parent and no skip pointers, and it alone owns Shared tables, so its
// locals_ stay empty.
Env::Env() : Parent(nullptr), nextWithVars_(nullptr), nextWithMacros_(nullptr), shared_(std::make_unique<Shared>()) {}

Env::Definitions& Env::definitions() {
  // The Definitions are made at the first DEFUN or STRUCT, so a call scope that defines nothing
  // allocates none.
  if (!definitions_) definitions_ = std::make_unique<Definitions>();
  return *definitions_;
}

MacroPtr Env::ownDefinedMacro(std::string_view name) const {
  // Callers must first check that definitions_ is non-null, as GetMacro does.
  auto it = definitions_->macros.find(name);
  return it == definitions_->macros.end() ? nullptr : it->second;
}

void Env::setOwnVar(std::string_view name, size_t hash, int64_t value) {
  if (shared_) return shared_->vars.set(name, hash, value);
  // Overwriting an existing local adds no name, so the kept outer places stay valid.
  if (locals_.assign(name, hash, value)) return;
  assertInnermost();
  // The new name may hide a place kept for an enclosing scope's variable.
  outerPlaces_.forgetAll();
  locals_.add(name, hash, value);
}

Env::VarLookup Env::lookUpVarKeepingPlace(std::string_view name, const char* keptName, size_t hash) const {
  // A shared scope keeps no outer places and has no call-scope table, so there is no index to
  // return.
  if (shared_) return {GetVar(name, hash).first, std::nullopt};
  if (const LocalVars::Location own = locals_.locate(name, hash); own.value) return {*own.value, own.index};
  // Past a call scope's own table the walk reaches call scopes, then the
  // global scope, which is the last on every chain.
  for (const Env* e = nextWithVars_; e; e = e->nextWithVars_) {
    if (e->shared_) {
      const std::atomic<int64_t>* place = e->shared_->vars.valuePlace(name, hash);
      // A shared scope ends every chain, so a name missing there is found nowhere; the result is
      // value 0 and no index.
      if (!place) return {};
      if (keptName) outerPlaces_.keep(keptName, hash, place);
      return {place->load(std::memory_order_acquire), std::nullopt};
    }
    if (const LocalVars::Location at = e->locals_.locate(name, hash); at.value) {
      if (keptName) outerPlaces_.keep(keptName, hash, at.value);
      return {*at.value, std::nullopt};
    }
  }
  return {};
}

Env::OwnVarPlace Env::ownVarPlace(std::string_view name, size_t hash) {
  if (shared_) return {shared_->vars.valuePlace(name, hash), nullptr};
  // In a call scope only the local pointer is filled.
  return {nullptr, locals_.lastingPlace(name, hash)};
}

void Env::setMacro(const std::string& name, Macro macro) {
  // Macros are held as shared const pointers, so a call already running keeps the old body after a
  // redefinition.
  auto stored = std::make_shared<const Macro>(std::move(macro));
  if (shared_) return shared_->macros.set(name, std::move(stored));
  assertInnermost();
  definitions().macros[name] = std::move(stored);
}

void Env::setStruct(const std::string& name, std::vector<std::string> fields) {
  if (shared_) {
    std::lock_guard lock(shared_->structMutex);
    shared_->structs[name] = std::move(fields);
    return;
  }
  assertInnermost();
  definitions().structs[name] = std::move(fields);
}

std::optional<std::vector<std::string>> Env::ownStruct(const std::string& name) const {
  std::unique_lock<std::mutex> lock;
  // Only a shared scope locks, because a call scope's maps belong to one thread.
  if (shared_) lock = std::unique_lock(shared_->structMutex);
  const auto* structs = shared_ ? &shared_->structs : definitions_ ? &definitions_->structs : nullptr;
  if (!structs) return std::nullopt;
  auto it = structs->find(name);
  if (it == structs->end()) return std::nullopt;
  // The field list is copied out while the lock is still held.
  return it->second;
}
