// Where a call scope found the variables of enclosing scopes that its forms
// read. A loop in a macro body reads its callers' parameters and globals at
// every pass; after the first pass each such read is one probe here instead of
// a walk along the scope chain.
//
// A kept place stays right for the whole life of the scope that keeps it:
// an enclosing call scope gains no names while a scope below it lives (see
// Env::assertInnermost), so the scope found first stays the nearest to hold
// the name, and its entry does not move (a call scope's entries move only when
// it grows); a global variable's place lasts as long as its table (VarTable),
// and the global scope is the last on every chain. The keeping scope's own
// table is not covered: it forgets every place when it gains a name itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

/// A few name -> value-place entries of one call scope, direct-mapped by name
/// hash. Names are keyed by the address of their text in InternedNames, which
/// is one name's for the life of the process. Belongs to the scope's thread.
class OuterVarPlaces {
 public:
  OuterVarPlaces() = default;
  OuterVarPlaces(const OuterVarPlaces&) = delete;
  OuterVarPlaces& operator=(const OuterVarPlaces&) = delete;

  /// The value at keptName's place, if one is kept; keptName is a name's text
  /// in InternedNames, hash its NameHash.
  [[gnu::always_inline]] bool read(const char* keptName, size_t hash, int64_t& value) const {
    const size_t k = hash & (kSlots - 1);
    if (!(filled_ & (1u << k)) || slots_[k].name != keptName) return false;
    const uintptr_t place = slots_[k].place;
    if (place & kSharedTag)
      value = reinterpret_cast<const std::atomic<int64_t>*>(place & ~kSharedTag)->load(std::memory_order_acquire);
    else
      value = *reinterpret_cast<const int64_t*>(place);
    return true;
  }
  /// Keeps the place of a variable in an enclosing call scope.
  void keep(const char* keptName, size_t hash, const int64_t* place) {
    keepPlace(keptName, hash, reinterpret_cast<uintptr_t>(place));
  }
  /// Keeps the place of a global variable.
  void keep(const char* keptName, size_t hash, const std::atomic<int64_t>* place) {
    keepPlace(keptName, hash, reinterpret_cast<uintptr_t>(place) | kSharedTag);
  }
  void forgetAll() { filled_ = 0; }

 private:
  /// Names a loop reads from outside its own scope: its callers' parameters
  /// and a few globals.
  static constexpr size_t kSlots = 8;
  /// Marks a global's place, read atomically: other threads write it.
  static constexpr uintptr_t kSharedTag = 1;
  struct Slot {
    const char* name;
    uintptr_t place;
  };
  void keepPlace(const char* keptName, size_t hash, uintptr_t place) {
    const size_t k = hash & (kSlots - 1);
    slots_[k] = {keptName, place};
    filled_ |= uint8_t(1u << k);
  }

  /// Which slots hold a place; the slots are written only when filled, so a
  /// fresh scope writes one byte here.
  uint8_t filled_ = 0;
  Slot slots_[kSlots];
};
