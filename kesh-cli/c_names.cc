// The sketch's C names for script symbols.
#include "c_names.h"

#include "core_names.h"
#include "transpiler.h"

namespace {

constexpr std::string_view kVariablePrefix = "kesh_";
constexpr std::string_view kFunctionPrefix = "kesh_fn_";

}  // namespace

bool standsAsIs(std::string_view id, bool asCall) {
  if (id.empty() || (id[0] >= '0' && id[0] <= '9')) return false;
  if (asCall ? coreTakesFunctionName(id) : coreTakesName(id)) return false;
  return !deviceLinesUseName(id);
}

std::string CNames::function(const std::string& id) const {
  return standsAsIs(id, true) ? id : std::string(kFunctionPrefix) + id;
}

std::string CNames::variable(const std::string& id) const {
  bool clashesWithFunction = globals_.contains(id) && functions_.contains(id) && function(id) == id;
  return standsAsIs(id, false) && !clashesWithFunction ? id : std::string(kVariablePrefix) + id;
}
