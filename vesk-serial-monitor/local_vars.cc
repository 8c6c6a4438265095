// The variable table of a macro-call scope.
#include "local_vars.h"

#include "variable_names.h"

void LocalVars::add(std::string_view name, size_t hash, int64_t value) {
  addLasting(ownedNames_.emplace_front(name), hash, value);
}

void LocalVars::addLasting(std::string_view name, size_t hash, int64_t value) {
  variableNames.mark(hash);
  Entry& entry = size_ < kInline ? inline_[size_] : more_.emplace_back();
  entry.hash = hash;
  entry.value = value;
  entry.name = name;
  ++size_;
}
