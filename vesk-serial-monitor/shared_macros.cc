// The macro table of the global scope, with each thread's lookups kept.
#include "shared_macros.h"

#include <array>

#include "name_hash.h"

namespace {

/// Hands out table versions: each table's start and each definition take a new one.
std::atomic<uint64_t> nextVersion{1};

/// One thread's recent lookups, all in one table as of one version.
struct LookupCache {
  /// Direct-mapped by hash: far more slots than a script has macros it calls often.
  static constexpr size_t kSlots = 64;
  struct Slot {
    size_t hash = 0;
    std::string name;
    MacroPtr macro;
  };

  void restart(uint64_t newVersion) {
    for (Slot& slot : slots) slot.macro.reset();
    version = newVersion;
  }

  uint64_t version = 0;  // no table has version 0
  std::array<Slot, kSlots> slots;
};

thread_local LookupCache lookups;

}  // namespace

SharedMacros::SharedMacros() : version_(nextVersion.fetch_add(1)) {}

void SharedMacros::set(const std::string& name, MacroPtr macro) {
  std::lock_guard lock(mutex_);
  macros_[name] = std::move(macro);
  version_.store(nextVersion.fetch_add(1), std::memory_order_release);
}

// The version is read before the table: whatever a thread then finds is at
// least as new as the version it files it under.
MacroPtr SharedMacros::find(std::string_view name, size_t hash) const {
  LookupCache& cache = lookups;
  const uint64_t version = version_.load(std::memory_order_acquire);
  if (cache.version != version) cache.restart(version);
  LookupCache::Slot& slot = cache.slots[hash % LookupCache::kSlots];
  if (slot.macro && slot.hash == hash && sameName(slot.name, name)) return slot.macro;
  MacroPtr macro = findLocked(name);
  if (macro) {
    slot.hash = hash;
    slot.name.assign(name);
    slot.macro = macro;
  }
  return macro;
}

MacroPtr SharedMacros::findLocked(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = macros_.find(name);
  return it == macros_.end() ? nullptr : it->second;
}
