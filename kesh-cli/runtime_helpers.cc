// The runtime helper block: its text lives in runtime_helpers.inc, which the
// build embeds byte for byte (and which the tests compile as C++).
#include "runtime_helpers.h"

#include <cstddef>

extern const unsigned char kRuntimeHelperBlockText[];
extern const std::size_t kRuntimeHelperBlockText_size;

std::string_view runtimeHelperBlock() {
  return {reinterpret_cast<const char*>(kRuntimeHelperBlockText), kRuntimeHelperBlockText_size};
}
