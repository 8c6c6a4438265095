// The table of built-in form names. A built-in name always wins over a macro
// of the same name; matching is exact and case-sensitive.
#include <array>
#include <string_view>

#include "forms.h"
#include "forms_arith.h"
#include "forms_core.h"
#include "forms_hardware.h"
#include "forms_timing.h"
#include "integer_ops.h"

namespace {

/// A form that yields an integer or, lacking an operand, the empty value.
template <IntegerResult (*F)(const Form&)>
constexpr BuiltinForm integerForm(std::string_view name) {
  return {name, [](const Form& f) { IntegerResult r = F(f); return r ? Value(*r) : Value(); },
          [](const Form& f) { return F(f).value_or(0); }};
}

/// A two-operand integer form applying operation.
template <BinaryOperation Operation>
constexpr BuiltinForm binaryForm(std::string_view name) {
  return {name, [](const Form& f) { IntegerResult r = formBinary(f, Operation); return r ? Value(*r) : Value(); },
          [](const Form& f) { return formBinary(f, Operation).value_or(0); }, Operation};
}

// DO, IF, COND and FOR yield one of their operands' values: each is written once for
// both readings (forms_core.h).
const BuiltinForm kForms[] = {
  {"INCLUDE", formInclude},
  {"LOG", formLog},
  integerForm<formSet>("SET"),
  {"DEFUN", formDefun},
  {"STRUCT", formStruct},
  {"NEW", formNew},
  {"DO", formDo<Value>, formDo<int64_t>},
  {"IF", formIf<Value>, formIf<int64_t>},
  {"WHILE", formWhile},
  {"COND", formCond<Value>, formCond<int64_t>},
  {"FOR", formFor<Value>, formFor<int64_t>},
  {"BREAK", formBreak},
  {"CONTINUE", formContinue},
  {"EXIT", formExit},

  binaryForm<integer_ops::wrapAdd>("+"),
  binaryForm<integer_ops::wrapSub>("-"),
  binaryForm<integer_ops::wrapMul>("*"),
  integerForm<formDivide>("/"),
  integerForm<formRemainder>("%"),
  integerForm<formRemainder>("MOD"),
  binaryForm<integer_ops::equal>("=="),
  binaryForm<integer_ops::notEqual>("!="),
  binaryForm<integer_ops::greater>(">"),
  binaryForm<integer_ops::less>("<"),
  binaryForm<integer_ops::lessEqual>("<="),
  binaryForm<integer_ops::greaterEqual>(">="),
  integerForm<formAnd>("AND"),
  integerForm<formOr>("OR"),
  integerForm<formNot>("NOT"),
  binaryForm<integer_ops::smaller>("MIN"),
  binaryForm<integer_ops::larger>("MAX"),
  integerForm<formAbs>("ABS"),
  integerForm<formMap>("MAP"),
  integerForm<formConstrain>("CONSTRAIN"),
  integerForm<formRandom>("RANDOM"),
  integerForm<formMillis>("MILLIS"),
  integerForm<formFirst>("FIRST"),
  integerForm<formSecond>("SECOND"),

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
    for (const BuiltinForm& form : kForms) {
      size_t i = NameHash{}(form.name) & kMask;
      while (cells_[i]) i = (i + 1) & kMask;
      cells_[i] = &form;
    }
  }

  const BuiltinForm* find(std::string_view name, size_t hash) const {
    for (size_t i = hash & kMask;; i = (i + 1) & kMask) {
      const BuiltinForm* cell = cells_[i];
      if (!cell || sameName(cell->name, name)) return cell;
    }
  }

 private:
  static constexpr size_t kCells = 256, kMask = kCells - 1;
  std::array<const BuiltinForm*, kCells> cells_{};
};

const FormIndex formIndex;

}  // namespace

const BuiltinForm* findForm(std::string_view name) { return formIndex.find(name, NameHash{}(name)); }

const BuiltinForm* findForm(std::string_view name, size_t hash) { return formIndex.find(name, hash); }
