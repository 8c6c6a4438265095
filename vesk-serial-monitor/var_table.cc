// The insert-only variable table of a scope.
#include "var_table.h"

#include "variable_name_filter.h"

namespace {

constexpr size_t kInitialSlots = 8;

}  // namespace

// Macro calls make a scope each, mostly with few variables or none: the first
// variable makes the first array.
VarTable::VarTable() : slots_(nullptr) {}

void VarTable::place(Slots& slots, Entry* entry) {
  const size_t mask = slots.mask;
  size_t i = entry->hash & mask;
  while (slots.cells[i].load(std::memory_order_relaxed)) i = (i + 1) & mask;
  slots.cells[i].store(entry, std::memory_order_release);
}

VarTable::Slots* VarTable::grownSlots(Slots* current) {
  auto bigger = std::make_unique<Slots>(current ? current->cells.size() * 2 : kInitialSlots);
  if (current) {
    for (const auto& cell : current->cells) {
      if (Entry* entry = cell.load(std::memory_order_relaxed)) place(*bigger, entry);
    }
  }
  // Readers still walking the old array keep a valid, older picture of the table.
  allSlots_.push_back(std::move(bigger));
  slots_.store(allSlots_.back().get(), std::memory_order_release);
  return allSlots_.back().get();
}

void VarTable::insert(std::string_view name, size_t hash, int64_t value) {
  std::lock_guard lock(insertMutex_);
  Slots* slots = slots_.load(std::memory_order_relaxed);
  // Another thread may have created it since the look without the lock.
  if (Entry* entry = slots ? find(*slots, name, hash) : nullptr) {
    entry->value.store(value, std::memory_order_release);
    return;
  }
  if (!slots || (entries_.size() + 1) * 2 > slots->cells.size()) slots = grownSlots(slots);
  variableNames.mark(hash);
  entries_.push_back(std::make_unique<Entry>(name, hash, value));
  place(*slots, entries_.back().get());
}
