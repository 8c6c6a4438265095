// The table of names kept for the life of the process.
#include "interned_names.h"

const char* InternedNames::intern(std::string_view name) {
  if (name.size() > kMaxNameLength) return nullptr;
  std::lock_guard lock(mutex_);
  if (auto it = names_.find(name); it != names_.end()) return it->data();
  if (names_.size() >= kMaxNames) return nullptr;
  return names_.emplace(name).first->data();
}
