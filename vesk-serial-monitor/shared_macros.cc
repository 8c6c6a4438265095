// The macro table of the global scope, with each thread's lookups kept.
#include "shared_macros.h"

#include <array>

#include "name_hash.h"

namespace {

/// Hands out table versions: each table's start and each definition take a new one.
std::atomic<uint64_t> nextVersion{1};

}  // namespace

thread_local SharedMacros::LookupCache SharedMacros::lookups_;

SharedMacros::SharedMacros() : version_(nextVersion.fetch_add(1)) {}

void SharedMacros::set(const std::string& name, MacroPtr macro) {
  std::lock_guard lock(mutex_);
  macros_[name] = std::move(macro);
  version_.store(nextVersion.fetch_add(1), std::memory_order_release);
}

MacroUse SharedMacros::findAndKeep(std::string_view name, size_t hash, uint64_t version,
                                   LookupCache::Slot& slot) const {
  MacroPtr macro = findLocked(name);
  if (!macro) return {};
  // A slot whose macro still runs on this thread keeps it; this call holds its own handle.
  if (slot.pins > 0) return MacroUse(std::move(macro));
  slot.version = version;
  slot.hash = hash;
  slot.name.assign(name);
  slot.macro = std::move(macro);
  return MacroUse::pinned(*slot.macro, slot.pins);
}

MacroPtr SharedMacros::findLocked(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = macros_.find(name);
  return it == macros_.end() ? nullptr : it->second;
}
