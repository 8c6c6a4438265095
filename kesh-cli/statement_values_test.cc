// Tests of what the interpreter gives for forms the sketch has as statements.
#include "statement_values.h"

#include <gtest/gtest.h>

#include "script_loader.h"
#include "transpile_messages.h"

namespace {

// Each row is parsed alone and only its first form is checked. A FOR loses a value when its last
// body form has one, or when a BREAK or CONTINUE in an earlier body form may end a pass on a form
// with a value. A FOR or AWAIT too short to run gives nullopt.
TEST(StatementValues, ValueLostAsStatement) {
  const struct {
    const char* form;
    std::optional<std::string_view> lost;
    const char* why;
  } cases[] = {
      {"(FOR i 0 3 (SET s i))", msg::kForValue, "the last body form's value"},
      {"(FOR i 0 3 (LOG i))", std::nullopt, "every pass ends on a form without a value"},
      {"(FOR i 0 3 (WRITE D 13 1) (DELAY 5))", std::nullopt, "only the last body form's value is kept"},
      {"(FOR i 0 3 (IF (== i 1) (DO (BREAK) 7)) (LOG i))", msg::kForValue, "a pass may end early, on a value"},
      {"(FOR i 0 3)", std::nullopt, "no body: the empty value"},
      {"(FOR i 0)", std::nullopt, "too short to run"},
      {"(AWAIT (READ D 2) 500)", msg::kAwaitValue, "1 when the condition held"},
      {"(AWAIT 1)", std::nullopt, "too short to run"},
      {"(CLOSED-LOOP 0 500)", std::nullopt, "the empty value"},
  };
  for (const auto& c : cases) {
    LoadedScript s = parseForms(c.form, {});
    EXPECT_EQ(valueLostAsStatement(*s.forms.at(0)), c.lost) << c.form << ": " << c.why;
  }
}

}  // namespace
