// The table of built-in form names. A built-in name always wins over a macro
// of the same name; matching is exact and case-sensitive.
#include <string_view>
#include <unordered_map>

#include "forms.h"
#include "forms_arith.h"
#include "forms_core.h"
#include "forms_hardware.h"
#include "forms_timing.h"

namespace {

const std::unordered_map<std::string_view, FormHandler, NameHash>& formTable() {
  static const std::unordered_map<std::string_view, FormHandler, NameHash> table = {
      {"INCLUDE", formInclude},
      {"LOG", formLog},
      {"SET", formSet},
      {"DEFUN", formDefun},
      {"STRUCT", formStruct},
      {"NEW", formNew},
      {"DO", formDo},
      {"IF", formIf},
      {"WHILE", formWhile},
      {"COND", formCond},
      {"FOR", formFor},
      {"BREAK", formBreak},
      {"CONTINUE", formContinue},
      {"EXIT", formExit},

      {"+", formAdd},
      {"-", formSubtract},
      {"*", formMultiply},
      {"/", formDivide},
      {"%", formRemainder},
      {"MOD", formRemainder},
      {"==", formEqual},
      {"!=", formNotEqual},
      {">", formGreater},
      {"<", formLess},
      {"<=", formLessEqual},
      {">=", formGreaterEqual},
      {"AND", formAnd},
      {"OR", formOr},
      {"NOT", formNot},
      {"MIN", formMin},
      {"MAX", formMax},
      {"ABS", formAbs},
      {"MAP", formMap},
      {"CONSTRAIN", formConstrain},
      {"RANDOM", formRandom},
      {"MILLIS", formMillis},
      {"FIRST", formFirst},
      {"SECOND", formSecond},

      {"WRITE", formWrite},
      {"READ", formRead},
      {"TONE", formTone},
      {"PULSE", formPulse},
      {"BLINK", formBlink},
      {"TOGGLE", formToggle},
      {"I2C-WRITE", formI2cWrite},
      {"I2C-READ", formI2cRead},
      {"LCD-INIT", formLcdInit},
      {"LCD-CLEAR", formLcdClear},
      {"LCD-PRINT", formLcdPrint},
      {"SERVO", formServo},
      {"MP3-PLAY", formMp3Play},
      {"MP3-VOL", formMp3Vol},
      {"SD-WRITE", formSdWrite},
      {"ULTRASONIC", formUltrasonic},
      {"DHT-READ", formDhtRead},
      {"LM35", formLm35},
      {"RTC-READ", formRtcRead},
      {"NEO-SET", formNeoSet},
      {"NEO-SHOW", formNeoShow},
      {"ATTENTION", formAttention},
      {"PID-INIT", formPidInit},
      {"CLOSED-LOOP", formClosedLoop},
      {"OPEN-LOOP", formOpenLoop},
      {"ON-EVENT", formOnEvent},
      {"ON-CHANGE", formOnChange},
      {"PIN-MODE", formPinMode},

      {"DELAY", formDelay},
      {"AWAIT", formAwait},
      {"DLY-US", formDlyUs},
      {"BATCH-BEGIN", formBatchBegin},
      {"BATCH-END", formBatchEnd},
      {"AUTOPILOT-BEGIN", formAutopilotBegin},
      {"AUTOPILOT-END", formAutopilotEnd},

  };
  return table;
}

}  // namespace

FormHandler findForm(std::string_view name) {
  const auto& table = formTable();
  auto it = table.find(name);
  return it == table.end() ? nullptr : it->second;
}
