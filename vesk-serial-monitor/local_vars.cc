// The variable table of a macro-call scope.
#include "local_vars.h"

#include "variable_names.h"

LocalVars::Overflow& LocalVars::overflow() {
  if (!overflow_) overflow_ = std::make_unique<Overflow>();
  return *overflow_;
}

void LocalVars::add(std::string_view name, size_t hash, int64_t value) {
  addLasting(overflow().names.emplace_front(name), hash, value);
}

void LocalVars::addLasting(std::string_view name, size_t hash, int64_t value) {
  variableNames.mark(hash);
  Entry& entry = size_ < kInline ? inline_[size_] : overflow().entries.emplace_back();
  entry = {hash, value, name.data(), name.size()};
  ++size_;
}
