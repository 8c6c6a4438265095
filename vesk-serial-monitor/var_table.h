// The variable table of one scope. Scripts on several threads read and write
// the same variables all the time (loop counters, event variables), so reads
// and writes of existing variables take no lock; only creating one does.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "name_hash.h"

/// Name -> integer, insert-only: a variable, once created, lives as long as the
/// table. Open addressing over published slot arrays that are never freed
/// before the table, so a reader holding any of them sees a valid picture.
class VarTable {
 public:
  VarTable();
  VarTable(const VarTable&) = delete;
  VarTable& operator=(const VarTable&) = delete;

  /// hash is NameHash of name, worked out once by the caller for a whole chain walk.
  /// Inline with their probe loop: every variable read and write comes here.
  std::optional<int64_t> get(std::string_view name, size_t hash) const {
    Entry* entry = findPublished(name, hash);
    if (!entry) return std::nullopt;
    return entry->value.load(std::memory_order_acquire);
  }
  /// Writes the variable only if it exists; false otherwise.
  bool assign(std::string_view name, size_t hash, int64_t value) {
    Entry* entry = findPublished(name, hash);
    if (!entry) return false;
    entry->value.store(value, std::memory_order_release);
    return true;
  }
  /// Writes the variable, creating it when it does not exist.
  void set(std::string_view name, size_t hash, int64_t value) {
    if (!assign(name, hash, value)) insert(name, hash, value);
  }
  /// Where an existing variable's value lives, for as long as the table; null
  /// when the table holds no such variable.
  std::atomic<int64_t>* valuePlace(std::string_view name, size_t hash) const {
    Entry* entry = findPublished(name, hash);
    return entry ? &entry->value : nullptr;
  }

 private:
  /// One variable; its name and hash never change once published.
  struct Entry {
    Entry(std::string_view n, size_t h, int64_t v) : name(n), hash(h), value(v) {}
    const std::string name;
    const size_t hash;
    std::atomic<int64_t> value;
  };
  /// A power-of-two array of cells, at most half full.
  struct Slots {
    explicit Slots(size_t size) : cells(size), mask(size - 1) {}
    std::vector<std::atomic<Entry*>> cells;
    const size_t mask;
  };

  static Entry* find(const Slots& slots, std::string_view name, size_t hash) {
    const size_t mask = slots.mask;
    // The array is never full, so every probe ends at an empty cell at the latest.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Entry* entry = slots.cells[i].load(std::memory_order_acquire);
      if (!entry) return nullptr;
      if (entry->hash == hash && sameName(entry->name, name)) return entry;
    }
  }
  Entry* findPublished(std::string_view name, size_t hash) const {
    const Slots* slots = slots_.load(std::memory_order_acquire);
    return slots ? find(*slots, name, hash) : nullptr;
  }
  /// The slow half of set: creates the variable under the insert lock.
  void insert(std::string_view name, size_t hash, int64_t value);
  static void place(Slots& slots, Entry* entry);
  /// A bigger array (the first one when current is null) holding every entry, published.
  Slots* grownSlots(Slots* current);

  std::atomic<Slots*> slots_;
  std::mutex insertMutex_;
  // Guarded by insertMutex_: every array and entry ever made, owned here.
  std::vector<std::unique_ptr<Slots>> allSlots_;
  std::vector<std::unique_ptr<Entry>> entries_;
};
