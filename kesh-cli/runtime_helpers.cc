// The runtime helper block. (Placeholder until the block lands.)
#include "runtime_helpers.h"

std::string_view runtimeHelperBlock() { return ""; }
