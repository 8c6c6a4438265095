// Reading reply values.
#include "reply_value.h"

#include <limits>

int64_t replyValue(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // The magnitude may reach 2^63 (the negative extreme); anything beyond saturates.
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  uint64_t magnitude = 0;
  bool saturated = false;
  auto extreme = [&] { return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max(); };
  auto beyondRange = [&] { return saturated || (!negative && magnitude >= kLimit); };
  for (char c : text) {
    if (c < '0' || c > '9') return beyondRange() ? extreme() : 0;
    unsigned digit = static_cast<unsigned>(c - '0');
    // The check comes before multiplying, so magnitude never wraps. With magnitude
    // 922337203685477580 and digit 8, (2^63 - 8) / 10 equals magnitude, so 9223372036854775808
    // reaches exactly kLimit. One more digit saturates.
    if (saturated || magnitude > (kLimit - digit) / 10) {
      saturated = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  if (text.empty()) return 0;
  // kLimit fits only as the negative extreme. "-9223372036854775808" gives min, and
  // "9223372036854775808" clamps to max.
  if (beyondRange() || magnitude == kLimit) return extreme();
  return negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}
