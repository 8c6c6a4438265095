// Which names have ever been variables, in any scope of the process. Every form
// head is first read as a variable ((SET LOG 2) makes LOG mean 2), yet heads
// such as IF, + or a macro's name almost never are one: a head whose name was
// never made a variable skips the walk along the scope chain.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

/// A one-sided filter over name hashes: once a name is marked it stays marked,
/// and a name never marked is certainly no variable anywhere. Names whose hashes
/// share a bit are only looked up in vain, never missed.
class VariableNameFilter {
 public:
  /// Marks the name whose NameHash is hash; called before the variable is published.
  void mark(size_t hash) {
    std::atomic<uint64_t>& word = words_[wordOf(hash)];
    const uint64_t bit = bitOf(hash);
    // Almost every mark is of a name already marked: a load spares the locked write.
    if (!(word.load(std::memory_order_relaxed) & bit)) word.fetch_or(bit, std::memory_order_release);
  }
  /// False when no variable of this name has ever existed.
  bool mayExist(size_t hash) const { return mayExist(probeFor(hash)); }

  /// Where a name's bit is, worked out once for a node that is read again and again.
  struct Probe {
    const std::atomic<uint64_t>* word;
    uint64_t bit;
  };
  Probe probeFor(size_t hash) const { return {&words_[wordOf(hash)], bitOf(hash)}; }
  static bool mayExist(const Probe& probe) { return probe.word->load(std::memory_order_acquire) & probe.bit; }

 private:
  /// 2^16 bits (8 KiB): hundreds of variable names leave most heads unmarked.
  static constexpr unsigned kBitsLog2 = 16;
  static constexpr size_t kWords = (size_t{1} << kBitsLog2) / 64;
  /// The filter's bit for a hash. NameHash's high bits hardly change between
  /// one-letter names, so its bits are first mixed by a Fibonacci multiply.
  static size_t bitIndex(size_t hash) { return (hash * 0x9E3779B97F4A7C15ull) >> (64 - kBitsLog2); }
  static size_t wordOf(size_t hash) { return bitIndex(hash) / 64; }
  static uint64_t bitOf(size_t hash) { return uint64_t{1} << (bitIndex(hash) % 64); }

  std::atomic<uint64_t> words_[kWords] = {};
};

/// The process's one filter (state.cc), marked by every variable table and by
/// each macro for its parameters.
extern VariableNameFilter variableNames;
