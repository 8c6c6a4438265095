// The shared pseudo-random source.
#include "random_source.h"

#include <chrono>

namespace {

// random_device alone may be deterministic on some platforms; the clock makes
// two starts differ even then.
uint64_t unpredictableSeed() {
  std::random_device device;
  uint64_t seed = (uint64_t{device()} << 32) ^ device();
  return seed ^ static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

}  // namespace

RandomSource::RandomSource() : engine_(unpredictableSeed()) {}

uint64_t RandomSource::below(uint64_t count) {
  std::uniform_int_distribution<uint64_t> draw(0, count - 1);
  std::lock_guard lock(mutex_);
  return draw(engine_);
}
