// Lookups in the generated table of the board core's names.
#include "core_names.h"

#include <algorithm>
#include <iterator>

namespace {

#include "core_names.inc"

template <size_t N>
bool listed(const std::string_view (&names)[N], std::string_view id) {
  return std::binary_search(std::begin(names), std::end(names), id);
}

}  // namespace

bool coreTakesName(std::string_view id) { return listed(kCoreTakenNames, id); }

bool coreTakesFunctionName(std::string_view id) { return coreTakesName(id) || listed(kCoreFunctionMacros, id); }
