// How long a piece of test code takes, for the lower and upper bounds of waits.
#pragma once

#include <chrono>

/// Runs f and returns the time it took on the steady clock.
template <typename F>
std::chrono::steady_clock::duration timed(F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::steady_clock::now() - start;
}
