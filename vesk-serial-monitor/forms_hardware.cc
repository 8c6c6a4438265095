// Hardware forms: each reads all its operands, then sends its node commands
// through the node link (mode-dependent, direct with an acknowledgement, or a
// fixed operation) and yields what the node answered, if anything.
#include "forms_hardware.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include "ansi.h"
#include "console.h"
#include "interpreter_texts.h"
#include "node_link.h"
#include "state.h"

namespace {

/// The default bus address of the character display (hexadecimal 27).
constexpr int64_t kDefaultLcdAddress = 39;
/// The real-time clock's bus address and its seconds, minutes and hours registers.
constexpr const char* kRtcAddress = "104";
constexpr const char* kRtcSeconds = "0";
constexpr const char* kRtcMinutes = "1";
constexpr const char* kRtcHours = "2";

std::string decimal(int64_t value) { return std::to_string(value); }

/// Products on the host wrap like the node's 64-bit fields instead of overflowing.
int64_t wrappingTimes(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

/// The item operands from `first` on, read as text in order and joined by
/// single spaces; empty when there are none, nullopt when one was cut short.
std::optional<std::string> joinedItems(const Form& f, size_t first) {
  std::string joined;
  for (size_t k = first; k <= f.operandCount(); ++k) {
    auto item = f.text(k);
    if (!item) return std::nullopt;
    if (k > first) joined += ' ';
    joined += *item;
  }
  return joined;
}

/// Packed two-digit decimal (tens in the high four bits); higher bits stay in the tens.
int64_t fromPackedDecimal(int64_t value) { return wrappingTimes(value >> 4, 10) + (value & 15); }

/// Reads operands 1 and 2 as text and sends one direct command with them.
Value sendTwoTexts(const Form& f, const char* format) {
  auto first = f.text(1);
  if (!first) return {};
  auto second = f.text(2);
  if (!second) return {};
  sendAndWaitForAck(fmt::sprintf(format, *first, *second));
  return {};
}

/// Reads operand 1 as text and operand 2 as integer and sends one direct command with them.
Value sendTextAndInteger(const Form& f, const char* format) {
  auto text = f.text(1);
  if (!text) return {};
  auto number = f.integer(2);
  if (!number) return {};
  sendAndWaitForAck(fmt::sprintf(format, *text, *number));
  return {};
}

/// A sensor read of the given type letter: operand 1 as text, operand 2 as integer.
Value readSensorWithArgument(const Form& f, const char* type) {
  auto pin = f.text(1);
  if (!pin) return {};
  auto arg = f.integer(2);
  if (!arg) return {};
  return hwSensorRead(type, *pin, *arg);
}

}  // namespace

Value formWrite(const Form& f) {
  auto typ = f.text(1);
  if (!typ) return {};
  auto pin = f.text(2);
  if (!pin) return {};
  auto val = f.integer(3);
  if (!val) return {};
  hwWrite(*typ, *pin, decimal(*val));
  return *val;
}

Value formRead(const Form& f) {
  auto typ = f.text(1);
  if (!typ) return {};
  auto pin = f.text(2);
  if (!pin) return {};
  return hwRead(*typ, *pin);
}

Value formTone(const Form& f) {
  auto pin = f.text(1);
  if (!pin) return {};
  auto freq = f.integer(2);
  if (!freq) return {};
  auto dur = f.integer(3);
  if (!dur) return {};
  hwTone(*pin, decimal(*freq), decimal(*dur));
  return {};
}

Value formPulse(const Form& f) {
  auto pin = f.text(1);
  if (!pin) return {};
  auto count = f.integer(2);
  if (!count) return {};
  auto delayUs = f.integer(3);
  if (!delayUs) return {};
  hwPulse(*pin, decimal(*count), decimal(*delayUs));
  return {};
}

Value formBlink(const Form& f) {
  auto pin = f.text(1);
  if (!pin) return {};
  auto count = f.integer(2);
  if (!count) return {};
  auto delayMs = f.integer(3);
  if (!delayMs) return {};
  hwPulse(*pin, decimal(*count), decimal(wrappingTimes(*delayMs, 1000)));
  return {};
}

Value formToggle(const Form& f) {
  auto pin = f.text(1);
  if (!pin) return {};
  const std::string stateName = "STATE_D" + *pin;
  auto [current, found] = f.env().GetVar(stateName);
  const int64_t next = (found && current == 1) ? 0 : 1;
  // Stored in this scope itself: inside a macro call the state ends with the call.
  f.env().setOwnVar(stateName, next);
  hwWrite("D", *pin, decimal(next));
  return next;
}

Value formI2cWrite(const Form& f) {
  auto addr = f.text(1);
  if (!addr) return {};
  auto reg = f.text(2);
  if (!reg) return {};
  auto val = f.integer(3);
  if (!val) return {};
  hwI2CWrite(*addr, *reg, decimal(*val));
  return {};
}

Value formI2cRead(const Form& f) {
  auto addr = f.text(1);
  if (!addr) return {};
  auto reg = f.text(2);
  if (!reg) return {};
  return hwI2CRead(*addr, *reg);
}

Value formRtcRead(const Form&) {
  hwI2CWrite(kRtcAddress, "0", "0");
  const int64_t seconds = fromPackedDecimal(hwI2CRead(kRtcAddress, kRtcSeconds));
  const int64_t minutes = fromPackedDecimal(hwI2CRead(kRtcAddress, kRtcMinutes));
  const int64_t hours = fromPackedDecimal(hwI2CRead(kRtcAddress, kRtcHours));
  return fmt::sprintf("%02d:%02d:%02d", hours, minutes, seconds);
}

Value formLcdInit(const Form& f) {
  const std::optional<int64_t> addr = f.has(1) ? f.integer(1) : kDefaultLcdAddress;
  if (!addr) return {};
  sendAndWaitForAck(fmt::format("L I {} 0 0", *addr));
  return {};
}

Value formLcdClear(const Form&) {
  sendAndWaitForAck("L C 0 0 0");
  return {};
}

Value formLcdPrint(const Form& f) {
  auto row = f.integer(1);
  if (!row) return {};
  auto col = f.integer(2);
  if (!col) return {};
  auto items = joinedItems(f, 3);
  if (!items) return {};
  sendAndWaitForAck(fmt::format("L P {} {} {}", *row, *col, *items));
  return {};
}

Value formServo(const Form& f) { return sendTextAndInteger(f, "V S %s %d 0"); }
Value formMp3Play(const Form& f) { return sendTextAndInteger(f, "M P %s %d 0"); }
Value formMp3Vol(const Form& f) { return sendTextAndInteger(f, "M V %s %d 0"); }

Value formSdWrite(const Form& f) {
  auto csPin = f.text(1);
  if (!csPin) return {};
  auto items = joinedItems(f, 2);
  if (!items) return {};
  sendAndWaitForAck(fmt::format("F W {} {}", *csPin, *items));
  return {};
}

Value formUltrasonic(const Form& f) { return readSensorWithArgument(f, "U"); }
Value formDhtRead(const Form& f) { return readSensorWithArgument(f, "D"); }

Value formLm35(const Form& f) {
  auto pin = f.text(1);
  if (!pin) return {};
  return hwSensorRead("L", *pin, 0);
}

Value formNeoSet(const Form& f) {
  auto idx = f.text(1);
  if (!idx) return {};
  auto r = f.integer(2);
  if (!r) return {};
  auto g = f.integer(3);
  if (!g) return {};
  auto b = f.integer(4);
  if (!b) return {};
  hwNeoSet(*idx, *r, *g, *b);
  return {};
}

Value formNeoShow(const Form& f) {
  auto pin = f.text(1);
  if (!pin) return {};
  auto leds = f.integer(2);
  if (!leds) return {};
  hwNeoShow(*pin, *leds);
  return {};
}

Value formAttention(const Form& f) { return sendTwoTexts(f, "X S %s %s 0"); }
Value formClosedLoop(const Form& f) { return sendTwoTexts(f, "Z S %s %s 0"); }
Value formOpenLoop(const Form& f) { return sendTwoTexts(f, "Z O %s %s 0"); }

Value formPidInit(const Form& f) {
  // Channel, input pin, output pin, kp, ki, kd: all read before the first command.
  std::string operands[6];
  for (size_t k = 1; k <= 6; ++k) {
    auto text = f.text(k);
    if (!text) return {};
    operands[k - 1] = std::move(*text);
  }
  const auto& [ch, inPin, outPin, kp, ki, kd] = operands;
  sendAndWaitForAck(fmt::format("Z I {} {} {}", ch, inPin, outPin));
  sendAndWaitForAck(fmt::format("Z P {} {} {}", ch, kp, ki));
  sendAndWaitForAck(fmt::format("Z D {} {} 0", ch, kd));
  return {};
}

Value formOnEvent(const Form& f) {
  auto pin = f.integer(1);
  if (!pin) return {};
  auto mode = f.integer(2);
  if (!mode) return {};
  auto macro = f.text(3);
  if (!macro) return {};
  eventHooks.set(fmt::format("D{}", *pin), *macro);
  hwSetEvent(decimal(*pin), decimal(*mode));
  return {};
}

Value formOnChange(const Form& f) {
  auto typ = f.text(1);
  if (!typ) return {};
  auto pin = f.integer(2);
  if (!pin) return {};
  auto threshold = f.integer(3);
  if (!threshold) return {};
  auto macro = f.text(4);
  if (!macro) return {};
  eventHooks.set(*typ + decimal(*pin), *macro);
  hwSetChange(*typ, decimal(*pin), decimal(*threshold));
  cPrintf("%s%s\n%s", colour(201), fmt::sprintf(texts::kChangeArmed, *typ, *pin, *macro), kReset);
  return {};
}

// Pin directions are the node's own business; the form is kept so scripts written
// for other targets run unchanged.
Value formPinMode(const Form&) { return {}; }
