// The halt flag, and the runs it ends: a halt ends every run that was going
// when it came, even when the flag is cleared again at once for a new run.
#pragma once

#include <atomic>
#include <cstdint>

/// The halt flag with a count of the halts raised so far, in one word: bit 0 is
/// the flag, the bits above count the halts. A run records the word it starts
/// under (runStart) and is halted once the word differs from it, so a later
/// halt ends it for good, while the flag itself is cleared by a new run or by
/// the release one second later.
class HaltFlag {
 public:
  /// Raises the flag as a new halt: every run going now ends.
  void raise() {
    uint64_t word = word_.load();
    while (!word_.compare_exchange_weak(word, (word | 1) + 2)) {
    }
  }
  /// Lowers the flag; runs that a halt ended stay ended.
  void clear() { word_.fetch_and(~uint64_t{1}); }
  /// 1 while the flag is up, else 0.
  int32_t load() const { return static_cast<int32_t>(word_.load() & 1); }

  /// The word a run starting now records: under a raised flag a run is halted
  /// from its start and stays so.
  uint64_t runStart() const {
    uint64_t word = word_.load();
    return (word & 1) != 0 ? kHaltedFromStart : word;
  }
  /// The word to compare a run's start with.
  uint64_t word() const { return word_.load(); }

 private:
  /// A word the flag never holds: it would take 2^63 halts.
  static constexpr uint64_t kHaltedFromStart = ~uint64_t{0};

  std::atomic<uint64_t> word_{0};
};
