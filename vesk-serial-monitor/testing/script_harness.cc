// The interpreter test fixture.
#include "script_harness.h"

#include "env.h"
#include "script_run.h"
#include "state.h"

namespace {

// These flags are process-wide. Clearing them both at setup and at teardown keeps a stop or batch
// state from one test out of the next.
void lowerAllFlags() {
  stopExecution.clear();
  isBatching.store(false);
  isAutopilot.store(false);
}

}  // namespace

// The sink in place before this harness is kept, so the destructor can put it back.
ScriptHarness::ScriptHarness() : previousSink_(out.setSink(&captured_)) {
  lowerAllFlags();
  globalEnv = NewEnv();
}

ScriptHarness::~ScriptHarness() {
  out.setSink(previousSink_);
  lowerAllFlags();
  globalEnv.reset();
}

std::string ScriptHarness::takeConsole() {
  std::string text = captured_.str();
  captured_.str("");
  return text;
}

ScriptResult ScriptHarness::run(std::string_view script) {
  // Discards anything printed before this run, so the result holds only this run's console text.
  takeConsole();
  Value value = runLISP(script);
  std::string raw = takeConsole();
  return {withoutColours(raw), raw, std::move(value)};
}

std::string withoutColours(std::string_view text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    // Skips from ESC '[' through the next 'm'. For example, "\x1b[31mred\x1b[0m" becomes "red". An
    // ESC '[' with no later 'm' is kept as it is.
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = text.find('m', i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    plain += text[i];
  }
  return plain;
}

std::string describe(const Value& value) {
  if (value.isEmpty()) return "<nil>";
  if (value.tuple()) return "<tuple>";
  // Texts are quoted, so the text "5" reads differently from the integer 5.
  if (const std::string* text = value.text()) return "\"" + *text + "\"";
  return textOf(value);
}
