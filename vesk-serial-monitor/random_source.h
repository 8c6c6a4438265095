// The process's one pseudo-random source, seeded unpredictably at start-up and
// shared by every thread that evaluates scripts.
#pragma once

#include <cstdint>
#include <mutex>
#include <random>

/// A uniform integer source that several threads may draw from at once.
class RandomSource {
 public:
  RandomSource();
  /// A uniform draw from 0 to count - 1; count must be positive.
  uint64_t below(uint64_t count);

 private:
  std::mutex mutex_;
  std::mt19937_64 engine_;
};
