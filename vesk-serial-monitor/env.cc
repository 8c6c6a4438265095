// Scopes of the interpreter.
#include "env.h"

std::shared_ptr<Env> NewEnv(std::shared_ptr<Env> parent) { return std::make_shared<Env>(std::move(parent)); }

std::pair<int64_t, bool> Env::GetVar(std::string_view name) const { return GetVar(name, NameHash{}(name)); }


MacroPtr Env::GetMacro(std::string_view name) const {
  for (const Env* e = this; e; e = e->Parent.get()) {
    std::lock_guard lock(e->mutex_);
    auto it = e->Macros.find(name);
    if (it != e->Macros.end()) return it->second;
  }
  return nullptr;
}

std::optional<int64_t> Env::ownVar(std::string_view name) const { return vars_.get(name, NameHash{}(name)); }

void Env::setOwnVar(const std::string& name, int64_t value) { vars_.set(name, NameHash{}(name), value); }

void Env::setOwnVar(std::string_view name, size_t hash, int64_t value) { vars_.set(name, hash, value); }

bool Env::assignOwnVar(const std::string& name, int64_t value) { return vars_.assign(name, NameHash{}(name), value); }

bool Env::assignOwnVar(std::string_view name, size_t hash, int64_t value) { return vars_.assign(name, hash, value); }

void Env::setMacro(const std::string& name, Macro macro) {
  std::lock_guard lock(mutex_);
  Macros[name] = std::make_shared<const Macro>(std::move(macro));
}

void Env::setStruct(const std::string& name, std::vector<std::string> fields) {
  std::lock_guard lock(mutex_);
  Structs[name] = std::move(fields);
}

std::optional<std::vector<std::string>> Env::ownStruct(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = Structs.find(name);
  if (it == Structs.end()) return std::nullopt;
  return it->second;
}
