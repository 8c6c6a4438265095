// The interpreter's values of forms the sketch has as statements only.
#include "statement_values.h"

#include <unordered_set>
#include <vector>

#include "symbols.h"
#include "transpile_messages.h"
#include "transpiler.h"

namespace {

/// Forms whose value in the interpreter is always the empty value: its own
/// forms that only act, and the sketch's statement names it does not know,
/// which it reports as unknown symbols.
bool givesNoValue(const Expr& f) {
  static const std::unordered_set<std::string> names = {
      "LOG",        "DEFUN",       "STRUCT",     "NEW",        "WHILE",      "BREAK",      "CONTINUE",
      "EXIT",       "DELAY",       "DLY-US",     "TONE",       "PULSE",      "BLINK",      "I2C-WRITE",
      "LCD-INIT",   "LCD-CLEAR",   "LCD-PRINT",  "SERVO",      "MP3-PLAY",   "MP3-VOL",    "SD-WRITE",
      "NEO-SET",    "NEO-SHOW",    "ATTENTION",  "PID-INIT",   "CLOSED-LOOP", "OPEN-LOOP", "ON-EVENT",
      "ON-CHANGE",  "PIN-MODE",    "BATCH-BEGIN", "BATCH-END", "AUTOPILOT-BEGIN", "AUTOPILOT-END",
      "I2C-BEGIN",  "MP3-BEGIN",   "SD-BEGIN",   "RTC-BEGIN",  "LCD-SETCURSOR", "NEO-CLEAR"};
  std::string name = callName(&f);
  return names.contains(name) || isDeviceForm(name);
}

/// True when a BREAK or CONTINUE stands anywhere in f: a pass of a loop around
/// it may then end on f, whose value becomes the loop's.
bool mayEndAPass(const Expr& f) {
  // Walked with a list of its own: a script may nest deeper than the stack allows.
  std::vector<const Expr*> pending{&f};
  while (!pending.empty()) {
    const Expr* n = pending.back();
    pending.pop_back();
    if (!n->IsList) continue;
    std::string name = callName(n);
    if (name == "BREAK" || name == "CONTINUE") return true;
    for (const ExprPtr& e : n->List) pending.push_back(e.get());
  }
  return false;
}

/// True when every pass of the FOR f ends on a form without a value.
bool forGivesNoValue(const Expr& f) {
  constexpr size_t firstBodyForm = 4;
  if (f.List.size() <= firstBodyForm) return true;
  for (size_t i = firstBodyForm; i + 1 < f.List.size(); ++i) {
    if (mayEndAPass(*f.List[i])) return false;
  }
  return givesNoValue(*f.List.back());
}

}  // namespace

std::optional<std::string_view> valueLostAsStatement(const Expr& f) {
  std::string name = callName(&f);
  if (name == "AWAIT" && argCount(f) >= 2) return msg::kAwaitValue;
  if (name == "FOR" && argCount(f) >= 3 && !forGivesNoValue(f)) return msg::kForValue;
  return std::nullopt;
}
