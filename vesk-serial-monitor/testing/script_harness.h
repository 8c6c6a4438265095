// Test fixture for the interpreter: runs script text in a fresh global scope and
// captures what the run printed on the console.
#pragma once

#include <sstream>
#include <string>
#include <string_view>

#include "value.h"

/// What one script run printed and yielded.
struct ScriptResult {
  std::string console;  // colour escapes removed
  std::string raw;      // exactly as printed
  Value value;
};

/// Owns the process-wide interpreter state for one test: a fresh global scope,
/// all flags down, console output captured; everything restored on destruction.
class ScriptHarness {
 public:
  ScriptHarness();
  ~ScriptHarness();
  ScriptHarness(const ScriptHarness&) = delete;
  ScriptHarness& operator=(const ScriptHarness&) = delete;

  /// Runs script with runLISP; the result holds only this run's console text.
  /// Not for runs on several threads at once: those call runLISP directly.
  ScriptResult run(std::string_view script);
  /// Takes the console text printed since the last take (for direct calls).
  std::string takeConsole();

 private:
  std::ostringstream captured_;
  std::ostream* previousSink_;
};

/// The text with every ANSI colour escape removed.
std::string withoutColours(std::string_view text);

/// A value with its kind, for comparisons: "5", "\"abc\"", "<nil>", "<tuple>".
std::string describe(const Value& value);
