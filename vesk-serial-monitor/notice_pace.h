// A pace for console notices that may come in floods: at most one in a given
// time, the rest left unsaid.
#pragma once

#include <chrono>
#include <optional>

/// Lets a notice through at most once per `gap`. For one thread at a time.
class NoticePace {
 public:
  explicit NoticePace(std::chrono::steady_clock::duration gap) : gap_(gap) {}

  /// True when a notice may be given now (and counts it as given).
  bool due() {
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (last_ && now - *last_ < gap_) return false;
    last_ = now;
    return true;
  }

 private:
  const std::chrono::steady_clock::duration gap_;
  std::optional<std::chrono::steady_clock::time_point> last_;
};
