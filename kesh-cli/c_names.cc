// The sketch's C names for script symbols.
#include "c_names.h"

#include <algorithm>
#include <iterator>

#include "core_names.h"
#include "transpiler.h"

namespace {

// Identifiers hold no lower-case letter, so a variable's prefixed name can never equal a
// function's: "kesh_" plus an identifier would need that identifier to begin with "fn_".
constexpr std::string_view kVariablePrefix = "kesh_";
constexpr std::string_view kFunctionPrefix = "kesh_fn_";

}  // namespace

bool standsAsIs(std::string_view id, bool asCall) {
  // Empty or digit-first text cannot begin a C identifier, so it is never kept.
  if (id.empty() || (id[0] >= '0' && id[0] <= '9')) return false;
  // The call check also counts function-like macros, so F stays F as a variable but becomes
  // kesh_fn_F as a function.
  if (asCall ? coreTakesFunctionName(id) : coreTakesName(id)) return false;
  return !deviceLinesUseName(id);
}

std::string CNames::function(const std::string& id) const {
  return standsAsIs(id, true) ? id : std::string(kFunctionPrefix) + id;
}

std::string CNames::variable(const std::string& id) const {
  // Only a SET target clashes, and only with a DEFUN that keeps the bare name: for V both are
  // recorded and function("V") is "V", so the variable becomes kesh_V.
  bool clashesWithFunction = globals_.contains(id) && functions_.contains(id) && function(id) == id;
  return standsAsIs(id, false) && !clashesWithFunction ? id : std::string(kVariablePrefix) + id;
}

void Spellings::add(const std::string& id, std::string_view spelling) {
  // A new identifier's index is byId_.size(), the slot it is about to take; a repeated identifier
  // keeps its first slot.
  auto [it, added] = index_.try_emplace(id, byId_.size());
  if (added) byId_.push_back({id, {}});
  std::vector<std::string>& spellings = byId_[it->second].spellings;
  // A repeated spelling is ignored, so each spelling appears once, in first-met order.
  if (std::find(spellings.begin(), spellings.end(), spelling) == spellings.end()) spellings.emplace_back(spelling);
}

std::vector<Spellings::Shared> Spellings::shared() const {
  std::vector<Shared> out;
  std::copy_if(byId_.begin(), byId_.end(), std::back_inserter(out),
               [](const Shared& s) { return s.spellings.size() > 1; });
  return out;
}
