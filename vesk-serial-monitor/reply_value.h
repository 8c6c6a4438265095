// The one rule by which the host reads numbers that the node sends: read reply
// values and event values.
#pragma once

#include <cstdint>
#include <string_view>

/// An optional sign and decimal digits, nothing else, read as that integer and
/// clamped to the signed 64-bit range; 0 for any other text. A digit run already
/// beyond the range when a foreign character follows still reads as the extreme.
int64_t replyValue(std::string_view text);
