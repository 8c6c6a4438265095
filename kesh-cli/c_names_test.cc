// Tests of the sketch's C names for script symbols: kept where they can stand,
// prefixed by one rule where they cannot.
#include "c_names.h"

#include <gtest/gtest.h>

#include "core_names.h"
#include "runtime_helpers.h"
#include "transpiler.h"

namespace {

// F, SQ, V and SERIAL are DEFUNs; F and V are also SET targets, while SQ is a DEFUN name only and
// so may stand as a local.
TEST(CNames, KeptWhereTheyStandPrefixedWhereTheyCannot) {
  CNames names;
  for (const char* id : {"PI", "F", "LED", "V"}) names.addGlobal(id);
  for (const char* id : {"F", "SQ", "V", "SERIAL"}) names.addFunction(id);
  // Each row gives one identifier with its expected variable and function names. F as a variable
  // stays F: its function is renamed to kesh_fn_F, so nothing at file level shares the bare name.
  const struct {
    std::string id, variable, function, why;
  } cases[] = {
      {"LED", "LED", "LED", "an ordinary name keeps its spelling"},
      {"_COUNT", "_COUNT", "_COUNT", "an underscore first is a C identifier"},
      {"PI", "kesh_PI", "kesh_fn_PI", "a core macro"},
      {"A0", "kesh_A0", "kesh_fn_A0", "a pin constant declared by the core"},
      {"FILE", "kesh_FILE", "kesh_fn_FILE", "a type of the C library"},
      {"__LINE__", "kesh___LINE__", "kesh_fn___LINE__", "a special name of the compiler"},
      {"F", "F", "kesh_fn_F", "a function-like macro only takes calls"},
      {"1ABC", "kesh_1ABC", "kesh_fn_1ABC", "a digit first"},
      {"", "kesh_", "kesh_fn_", "the empty identifier"},
      {"DHT", "kesh_DHT", "kesh_fn_DHT", "a class the device lines declare objects of"},
      {"V", "kesh_V", "V", "a SET target and a DEFUN of one name"},
      {"SQ", "SQ", "SQ", "a DEFUN name as a parameter elsewhere: locals may shadow it"},
      {"SERIAL", "kesh_SERIAL", "kesh_fn_SERIAL", "a renamed DEFUN leaves nothing to clash"},
  };
  // Both lookups run for every row, so the same identifier is checked in both roles under one
  // script.
  for (const auto& c : cases) {
    EXPECT_EQ(names.variable(c.id), c.variable) << c.why;
    EXPECT_EQ(names.function(c.id), c.function) << c.why;
  }
}

TEST(CNames, PrefixedNamesMeetNothingElse) {
  // Kept names are upper case; the prefixes start lower case, and nothing the
  // sketch carries begins with them.
  std::string helpers(runtimeHelperBlock());
  // Each search restarts one past the last match, so every occurrence is visited; at > 0 guards
  // the read of the byte before it.
  for (size_t at = helpers.find("kesh_"); at != std::string::npos; at = helpers.find("kesh_", at + 1)) {
    EXPECT_TRUE(at > 0 && helpers[at - 1] == '_') << "the helper block's own names are _kesh_…";
  }
  // Names from the device lines count as taken, yet digit strings and names the device lines do
  // not use stay free for the script.
  EXPECT_TRUE(deviceLinesUseName("NEO_GRB"));
  EXPECT_TRUE(deviceLinesUseName("SD")) << "SD.begin( in a setup line";
  EXPECT_FALSE(deviceLinesUseName("16")) << "numbers are no names";
  EXPECT_FALSE(deviceLinesUseName("LED"));
}

}  // namespace
