// The integer operations behind the arithmetic and comparison forms, shared by
// their handlers and the compiled code of list nodes. All arithmetic wraps in
// two's complement: it is done on unsigned 64-bit integers and cast back.
#pragma once

#include <cstdint>
#include <limits>

namespace integer_ops {

inline constexpr int64_t kMinInt = std::numeric_limits<int64_t>::min();

inline int64_t truth(bool b) { return b ? 1 : 0; }

inline int64_t wrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
inline int64_t wrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
inline int64_t wrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
// The one overflowing quotient: the most negative value divided by -1 is itself.
inline int64_t wrapDiv(int64_t a, int64_t b) { return (a == kMinInt && b == -1) ? kMinInt : a / b; }
inline int64_t wrapRem(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

inline int64_t equal(int64_t a, int64_t b) { return truth(a == b); }
inline int64_t notEqual(int64_t a, int64_t b) { return truth(a != b); }
inline int64_t greater(int64_t a, int64_t b) { return truth(a > b); }
inline int64_t less(int64_t a, int64_t b) { return truth(a < b); }
inline int64_t lessEqual(int64_t a, int64_t b) { return truth(a <= b); }
inline int64_t greaterEqual(int64_t a, int64_t b) { return truth(a >= b); }
inline int64_t smaller(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t larger(int64_t a, int64_t b) { return a > b ? a : b; }

}  // namespace integer_ops
