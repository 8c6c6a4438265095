// Scopes of the interpreter.
#include "env.h"

std::shared_ptr<Env> NewEnv(std::shared_ptr<Env> parent) { return std::make_shared<Env>(std::move(parent)); }

std::pair<int64_t, bool> Env::GetVar(const std::string& name) const {
  for (const Env* e = this; e; e = e->Parent.get()) {
    if (auto v = e->ownVar(name)) return {*v, true};
  }
  return {0, false};
}

std::optional<Macro> Env::GetMacro(const std::string& name) const {
  for (const Env* e = this; e; e = e->Parent.get()) {
    std::lock_guard lock(e->mutex_);
    auto it = e->Macros.find(name);
    if (it != e->Macros.end()) return it->second;
  }
  return std::nullopt;
}

std::optional<int64_t> Env::ownVar(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = Vars.find(name);
  if (it == Vars.end()) return std::nullopt;
  return it->second;
}

void Env::setOwnVar(const std::string& name, int64_t value) {
  std::lock_guard lock(mutex_);
  Vars[name] = value;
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
  Macros[name] = std::move(macro);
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
