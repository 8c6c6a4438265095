// Watching for a change awake for a moment before a wait sleeps: for waits on
// the node link that as a rule end within microseconds, where falling asleep
// and being woken would cost more than the wait itself.
#pragma once

#include <chrono>
#include <thread>

/// How often a watch gives up the processor. A yield is a system call that
/// takes longer than the look it stands between, and a change that lands
/// during one waits for it to end; pausing between looks and yielding only now
/// and then keeps the watch quick to see the change and still fair to the
/// thread that makes it, which may need the same core.
inline constexpr std::chrono::microseconds kYieldEvery{10};

/// How long a wait on the node link (for a reply line, for its turn on the
/// link) watches awake before it sleeps. A node on a fast link answers, and an
/// exchange ahead ends, within tens of microseconds; catching that awake
/// spares a wake-up, and a wait that runs longer sleeps for all but this first
/// moment of it.
inline constexpr std::chrono::microseconds kWatchBeforeSleep{200};

/// Tells the core that this thread is spinning, which frees its resources for a
/// sibling thread and saves power while the watch lasts.
inline void pauseBetweenLooks() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

/// Looks at seen() awake until it holds or until has passed; true when it held.
template <typename Seen>
bool watchAwake(Seen&& seen, std::chrono::steady_clock::time_point until) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point nextYield = Clock::now() + kYieldEvery;
  while (!seen()) {
    const Clock::time_point now = Clock::now();
    if (now >= until) return false;
    if (now < nextYield) {
      pauseBetweenLooks();
      continue;
    }
    std::this_thread::yield();
    nextYield = Clock::now() + kYieldEvery;
  }
  return true;
}
