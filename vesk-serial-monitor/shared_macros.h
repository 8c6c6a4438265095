// The macro table of a scope that several threads use (the global scope).
// Definitions are rare and take a lock; a lookup comes with every macro call, so
// each thread keeps what it has looked up and asks the table only again once
// something was defined there since. A call pins its thread's kept copy rather
// than counting a shared handle, which would cost two locked instructions.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "macro.h"
#include "name_hash.h"

/// Name -> macro for many threads. A macro replaced meanwhile stays whole for
/// every caller that holds it.
class SharedMacros {
 public:
  SharedMacros();
  SharedMacros(const SharedMacros&) = delete;
  SharedMacros& operator=(const SharedMacros&) = delete;

  void set(const std::string& name, MacroPtr macro);
  /// Finds the macro of this name for use, false when there is none; hash is
  /// NameHash of name. Inline: every call of a global macro asks here and nearly
  /// always finds its thread's copy, which it pins for the call instead of
  /// taking a shared handle.
  bool find(std::string_view name, size_t hash, MacroUse& use) const {
    // The version is read before the table: whatever a thread then finds is at
    // least as new as the version it files it under.
    const uint64_t version = version_.load(std::memory_order_acquire);
    LookupCache* cache = lookupsOfThisThread_;
    if (!cache) cache = &startLookups();
    LookupCache::Slot& slot = cache->slots[hash % LookupCache::kSlots];
    if (slot.version == version && slot.hash == hash && sameTextOrName(slot.name, name)) {
      use.pin(*slot.macro, slot.pins);
      return true;
    }
    return findAndKeep(name, hash, version, slot, use);
  }

 private:
  /// One thread's recent lookups, each filed under the table version it was made in.
  struct LookupCache {
    /// Direct-mapped by hash: far more slots than a script has macros it calls often.
    static constexpr size_t kSlots = 64;
    struct Slot {
      uint64_t version = 0;  // no table has version 0
      size_t hash = 0;
      /// The name as kept in InternedNames, or in ownName where it is not kept.
      std::string_view name;
      std::string ownName;
      MacroPtr macro;
      /// Calls of this thread running the macro; while any runs, the slot keeps it.
      int pins = 0;
    };
    std::array<Slot, kSlots> slots;
  };

  /// The lookup in the table itself, kept in slot when found and the slot is free.
  bool findAndKeep(std::string_view name, size_t hash, uint64_t version, LookupCache::Slot& slot, MacroUse& use) const;
  MacroPtr findLocked(std::string_view name) const;

  /// This thread's lookups, made at its first lookup and freed when it ends;
  /// a plain pointer, so that reaching it needs no check of its own.
  static thread_local constinit LookupCache* lookupsOfThisThread_;
  static LookupCache& startLookups();

  mutable std::mutex mutex_;
  std::map<std::string, MacroPtr, std::less<>> macros_;
  /// Changes with every definition. Values are unique across all tables of the
  /// process, so a thread's cached lookups are known to belong to this table
  /// as it is now.
  std::atomic<uint64_t> version_;
};
