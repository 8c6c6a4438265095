// The macro table of the global scope, with each thread's lookups kept.
#include "shared_macros.h"

#include <array>
#include <memory>

#include "interned_names.h"
#include "name_hash.h"

namespace {

/// Hands out table versions: each table's start and each definition take a new one.
std::atomic<uint64_t> nextVersion{1};

}  // namespace

thread_local constinit SharedMacros::LookupCache* SharedMacros::lookupsOfThisThread_ = nullptr;

SharedMacros::LookupCache& SharedMacros::startLookups() {
  // Frees the thread's lookups when it ends, after which it makes no more.
  struct Owner {
    std::unique_ptr<LookupCache> cache;
    ~Owner() { lookupsOfThisThread_ = nullptr; }
  };
  static thread_local Owner owner;
  owner.cache = std::make_unique<LookupCache>();
  lookupsOfThisThread_ = owner.cache.get();
  return *owner.cache;
}

SharedMacros::SharedMacros() : version_(nextVersion.fetch_add(1)) {}

void SharedMacros::set(const std::string& name, MacroPtr macro) {
  std::lock_guard lock(mutex_);
  macros_[name] = std::move(macro);
  version_.store(nextVersion.fetch_add(1), std::memory_order_release);
}

bool SharedMacros::findAndKeep(std::string_view name, size_t hash, uint64_t version, LookupCache::Slot& slot,
                               MacroUse& use) const {
  MacroPtr macro = findLocked(name);
  if (!macro) return false;
  // A slot whose macro still runs on this thread keeps it; this call holds its own handle.
  if (slot.pins > 0) {
    use.hold(std::move(macro));
    return true;
  }
  slot.version = version;
  slot.hash = hash;
  if (const char* kept = internedNames.intern(name)) {
    slot.name = std::string_view(kept, name.size());
  } else {
    slot.ownName.assign(name);
    slot.name = slot.ownName;
  }
  slot.macro = std::move(macro);
  use.pin(*slot.macro, slot.pins);
  return true;
}

MacroPtr SharedMacros::findLocked(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = macros_.find(name);
  return it == macros_.end() ? nullptr : it->second;
}
