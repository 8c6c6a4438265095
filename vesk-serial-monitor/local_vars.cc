// The variable table of a macro-call scope.
#include "local_vars.h"

#include "variable_name_filter.h"

LocalVars::Overflow& LocalVars::overflow() {
  // The overflow part is made only on first need, so a table that stays within kInline entries
  // never touches the heap.
  if (!overflow_) overflow_ = std::make_unique<Overflow>();
  return *overflow_;
}

void LocalVars::add(std::string_view name, size_t hash, int64_t value) {
  variableNames.mark(hash);
  // The name is copied into the list first, and addMarked then stores a view of that copy, which
  // stays put while the table lives.
  addMarked(overflow().names.emplace_front(name), hash, value);
}

void LocalVars::addBeyondInline(std::string_view name, size_t hash, int64_t value) {
  overflow().entries.push_back({hash, value, name.data(), name.size()});
  // size_ counts inline and overflow entries together.
  ++size_;
}

const LocalVars::Entry* LocalVars::findBeyondInline(std::string_view name, size_t hash) const {
  // This is reached only when size_ > kInline, so overflow_ already exists.
  for (const Entry& entry : overflow_->entries) {
    if (entry.hash == hash && sameName(entry.name(), name)) return &entry;
  }
  return nullptr;
}
