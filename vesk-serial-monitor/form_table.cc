// The table of built-in form names. A built-in name always wins over a macro
// of the same name; matching is exact and case-sensitive.
#include <array>
#include <string_view>

#include "forms.h"
#include "forms_arith.h"
#include "forms_core.h"
#include "forms_hardware.h"
#include "forms_timing.h"

namespace {

/// A built-in form name and its handler.
struct NamedForm {
  std::string_view name;
  FormHandler handler = nullptr;
};

const NamedForm kForms[] = {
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

/// Open addressing over kForms by NameHash, about a quarter full: every form
/// head passes here, and an atom head brings its hash along, so a lookup is
/// mostly one comparison.
class FormIndex {
 public:
  FormIndex() {
    for (const NamedForm& form : kForms) {
      size_t i = NameHash{}(form.name) & kMask;
      while (cells_[i].handler) i = (i + 1) & kMask;
      cells_[i] = form;
    }
  }

  FormHandler find(std::string_view name, size_t hash) const {
    for (size_t i = hash & kMask;; i = (i + 1) & kMask) {
      const NamedForm& cell = cells_[i];
      if (!cell.handler) return nullptr;
      if (sameName(cell.name, name)) return cell.handler;
    }
  }

 private:
  static constexpr size_t kCells = 256, kMask = kCells - 1;
  std::array<NamedForm, kCells> cells_{};
};

const FormIndex formIndex;

}  // namespace

FormHandler findForm(std::string_view name) { return formIndex.find(name, NameHash{}(name)); }

FormHandler findForm(std::string_view name, size_t hash) { return formIndex.find(name, hash); }
