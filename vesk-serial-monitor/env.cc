// Scopes of the interpreter.
#include "env.h"

std::shared_ptr<Env> NewEnv(std::shared_ptr<Env> parent) { return std::shared_ptr<Env>(new Env(std::move(parent))); }

Env::Env(std::shared_ptr<Env> parent)
    : Parent(parent.get()), nextWithVars_(Parent), nextWithMacros_(Parent), shared_(std::make_unique<Shared>()) {
  shared_->ownedParent = std::move(parent);
}

Env::Definitions& Env::definitions() {
  if (!definitions_) definitions_ = std::make_unique<Definitions>();
  return *definitions_;
}

MacroPtr Env::ownDefinedMacro(std::string_view name) const {
  auto it = definitions_->macros.find(name);
  return it == definitions_->macros.end() ? nullptr : it->second;
}

void Env::setOwnVar(std::string_view name, size_t hash, int64_t value) {
  if (shared_) return shared_->vars.set(name, hash, value);
  if (locals_.assign(name, hash, value)) return;
  aboutToGainNames();
  locals_.add(name, hash, value);
}

Env::OwnVarPlace Env::ownVarPlace(std::string_view name, size_t hash) {
  if (shared_) return {shared_->vars.valuePlace(name, hash), nullptr};
  return {nullptr, locals_.lastingPlace(name, hash)};
}

void Env::setMacro(const std::string& name, Macro macro) {
  auto stored = std::make_shared<const Macro>(std::move(macro));
  if (shared_) return shared_->macros.set(name, std::move(stored));
  aboutToGainNames();
  definitions().macros[name] = std::move(stored);
}

void Env::setStruct(const std::string& name, std::vector<std::string> fields) {
  if (shared_) {
    std::lock_guard lock(shared_->structMutex);
    shared_->structs[name] = std::move(fields);
    return;
  }
  aboutToGainNames();
  definitions().structs[name] = std::move(fields);
}

std::optional<std::vector<std::string>> Env::ownStruct(const std::string& name) const {
  std::unique_lock<std::mutex> lock;
  if (shared_) lock = std::unique_lock(shared_->structMutex);
  const auto* structs = shared_ ? &shared_->structs : definitions_ ? &definitions_->structs : nullptr;
  if (!structs) return std::nullopt;
  auto it = structs->find(name);
  if (it == structs->end()) return std::nullopt;
  return it->second;
}
