// Scopes of the interpreter.
#include "env.h"

std::shared_ptr<Env> NewEnv(std::shared_ptr<Env> parent) { return std::make_shared<Env>(std::move(parent)); }

std::pair<int64_t, bool> Env::GetVar(std::string_view name) const {
  const size_t hash = NameHash{}(name);
  for (const Env* e = this; e; e = e->Parent.get()) {
    if (auto v = e->ownVarHashed(name, hash)) return {*v, true};
  }
  return {0, false};
}

MacroPtr Env::GetMacro(std::string_view name) const {
  for (const Env* e = this; e; e = e->Parent.get()) {
    std::lock_guard lock(e->mutex_);
    auto it = e->Macros.find(name);
    if (it != e->Macros.end()) return it->second;
  }
  return nullptr;
}

std::optional<int64_t> Env::ownVar(std::string_view name) const { return ownVarHashed(name, NameHash{}(name)); }

std::optional<int64_t> Env::ownVarHashed(std::string_view name, size_t hash) const {
  if (!varNames_.mayHold(hash)) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto it = Vars.find(name);
  if (it == Vars.end()) return std::nullopt;
  return it->second;
}

void Env::setOwnVar(const std::string& name, int64_t value) {
  std::lock_guard lock(mutex_);
  auto it = Vars.find(name);
  if (it != Vars.end()) {
    it->second = value;
    return;
  }
  varNames_.add(NameHash{}(name));
  Vars.emplace(name, value);
}

bool Env::assignOwnVar(const std::string& name, int64_t value) {
  std::lock_guard lock(mutex_);
  auto it = Vars.find(name);
  if (it == Vars.end()) return false;
  it->second = value;
  return true;
}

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
