// Device statements: pins, sound, sensors, buses, storage, displays, LEDs,
// interrupts, the control loop and the batch and autopilot markers.
#include <algorithm>
#include <functional>
#include <unordered_map>

#include "held_operands.h"
#include "symbols.h"
#include "transpile_messages.h"
#include "transpiler.h"
#include "utf8.h"

namespace {

using Writer = std::function<void(transpiler&, std::string&, const Expr&, const std::string&)>;

/// A statement call a1, …, an suffix, once the form has its n arguments.
struct Simple {
  // Translates device forms into lines of the sketch. A table maps each upper-case form name to a
  // Writer, which checks the argument count, translates the arguments through the transpiler and
  // appends lines at the given indent. Most writers return silently when a form is too short;
  // WRITE warns instead, and TONE, PULSE and BLINK first try a DEFUN of the same name. Operands
  // that a generated line would evaluate more than once are held in HeldOperands, so each runs
  // once. emitDeviceStatement returns false for a name outside the table, so the caller can try
  // other forms.
  size_t needs;
  std::string_view call;
  std::string_view suffix = ");";
};

// Translates element i anew each time it is called, so the writers call it once per operand and
// reuse the text.
std::string arg(transpiler& t, const Expr& f, size_t i) { return t.emitExpr(element(f, i)); }

/// The arguments first to last joined with ", ", each translated once, in order.
std::string args(transpiler& t, const Expr& f, size_t first, size_t last) {
  std::string out;
  // The range is inclusive: args(t, f, 1, 3) on (TONE 8 440 200) yields "8, 440, 200".
  for (size_t i = first; i <= last; ++i) {
    if (i > first) out += ", ";
    out += arg(t, f, i);
  }
  return out;
}

// An atom counts as text when it starts and ends with a double quote; a null pointer or a list
// never does.
bool isTextAtom(const Expr* n) {
  return n && !n->IsList && n->Atom.starts_with('"') && n->Atom.ends_with('"');
}

// Strips every leading and trailing quote, not just one pair, so a text made only of quotes
// becomes empty.
std::string_view unquoted(std::string_view s) {
  while (s.starts_with('"')) s.remove_prefix(1);
  while (s.ends_with('"')) s.remove_suffix(1);
  return s;
}

/// Interrupts are armed with an empty handler of the sketch's own: the core
/// calls whatever handler is stored, and a null one restarts the board.
constexpr std::string_view kNoHandler = "[](){}";

void writeStatement(transpiler& t, std::string& b, const Expr& f, const std::string& indent) {
  // argCount counts the elements after the form name, so (WRITE d 13) has 2 and gets the usage
  // warning.
  if (argCount(f) < 3) return t.warn(msg::kWriteUsage);
  std::string_view type = atomText(element(f, 1));
  std::string upper = upperCase(type);
  // The type is compared in upper case. D goes to keshWriteD, and A and P both go to keshWriteA. A
  // list in element 1 has empty atom text and is reported as an unknown type.
  if (upper != "A" && upper != "P" && upper != "D") return t.warn(msg::kWriteType, quoted(type));
  appendLine(b, indent, {upper == "D" ? "keshWriteD(" : "keshWriteA(", args(t, f, 2, 3), ");"});
}

/// TONE, PULSE and BLINK: with fewer than three arguments a DEFUN of the same
/// name is called instead, or the usage warning is recorded.
Writer threeArgs(std::string_view call, std::string_view usage) {
  return [call, usage](transpiler& t, std::string& b, const Expr& f, const std::string& indent) {
    if (argCount(f) >= 3) {
      // The built-in call is noted before its line is written. A DEFUN of the same name then gets
      // a warning that the statement runs the built-in in its place.
      t.noteBuiltinCall(f, callName(&f), transpiler::CallPlace::Statement);
      return appendLine(b, indent, {call, args(t, f, 1, 3), ");"});
    }
    // A short form calls a DEFUN of the same name when there is one; only when there is none is
    // the usage warned.
    if (!t.emitUserDefCall(b, f, indent)) t.warn(usage);
  };
}

/// The mode is compared twice; it runs once, after the pin.
void pinMode(transpiler& t, std::string& b, const Expr& f, const std::string& indent) {
  if (argCount(f) < 2) return;
  // The texts are translated mode first. The run-time order is set by the hold calls below, which
  // put the pin first.
  std::string modeText = arg(t, f, 2);
  std::string pinText = arg(t, f, 1);
  HeldOperands held;
  std::string pin = held.hold(pinText, "_kesh_pin");
  std::string mode = held.hold(modeText, "_kesh_mode");
  // Mode 0 gives INPUT, 2 gives INPUT_PULLUP and any other value OUTPUT; (PIN-MODE 13 1) thus sets
  // OUTPUT at run time.
  held.writeStatement(
      b, indent, {"pinMode(", pin, ", ((", mode, ")==0 ? INPUT : ((", mode, ")==2 ? INPUT_PULLUP : OUTPUT)));"});
}

void dhtRead(transpiler& t, std::string& b, const Expr& f, const std::string& indent) {
  if (argCount(f) < 2) return;
  // On success, with keshDHTRead returning 0, prints "t,h" on one serial line; otherwise it prints
  // DHT ERROR. _t and _h live only inside the braces, so several reads in one body do not clash.
  appendLine(b, indent,
             {"{ int _t=0, _h=0; if(keshDHTRead(", args(t, f, 1, 2),
              ", &_t, &_h)==0){ Serial.print((int)_t); Serial.print(\",\"); Serial.println((int)_h); } else { "
              "Serial.println(\"DHT ERROR\"); } }"});
}

/// MP3-PLAY and MP3-VOL: one argument plays on the default pin 10.
Writer mp3(std::string_view call) {
  return [call](transpiler& t, std::string& b, const Expr& f, const std::string& indent) {
    if (argCount(f) == 0) return;
    // (MP3-PLAY 3) becomes keshMP3Play(10, 3); any argument past the second is not read.
    if (argCount(f) == 1) return appendLine(b, indent, {call, "10, ", arg(t, f, 1), ");"});
    appendLine(b, indent, {call, args(t, f, 1, 2), ");"});
  };
}

/// The pin is written on every line, and runs once, before the items.
void sdWrite(transpiler& t, std::string& b, const Expr& f, const std::string& indent) {
  if (argCount(f) < 2) return;
  // A form whose items are all empty texts emits nothing, not even its pin, so (SD-WRITE 10 "")
  // leaves no line.
  auto writesNothing = [](const ExprPtr& item) { return isTextAtom(item.get()) && unquoted(item->Atom).empty(); };
  if (std::all_of(f.List.begin() + 2, f.List.end(), writesNothing)) return;
  HeldOperands held;
  // The pin is translated once. openBlock gives the indent for the lines inside whatever block the
  // hold needed.
  std::string cs = held.hold(arg(t, f, 1), "_kesh_cs");
  const std::string inner = held.openBlock(b, indent);
  for (size_t i = 2; i < f.List.size(); ++i) {
    const Expr* item = f.List[i].get();
    if (!isTextAtom(item)) {
      appendLine(b, inner, {"keshSDWrite(", cs, ", (int)(", t.emitExpr(item), "));"});
      continue;
    }
    std::string_view text = unquoted(item->Atom);
    // Each character of a text is written as its code point. The lead byte keeps its low 7 - len
    // bits, and each continuation byte adds six more. Bytes D0 96 give (0xD0 & 0x1F) << 6 | (0x96
    // & 0x3F) = 16 * 64 + 22 = 1046.
    for (size_t pos = 0; pos < text.size();) {
      size_t len = utf8SequenceLength(text, pos);
      long code = 65533;
      if (len > 0) {
        code = static_cast<unsigned char>(text[pos]);
        if (len > 1) code &= 0xFF >> (len + 1);
        for (size_t k = 1; k < len; ++k) code = (code << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
      }
      // A byte that utf8SequenceLength rejects, with length 0, is written as 65533 and passed over
      // alone, so the loop always moves forward.
      pos += len > 0 ? len : 1;
      appendLine(b, inner, {"keshSDWrite(", cs, ", ", std::to_string(code), ");"});
    }
  }
  held.closeBlock(b, indent);
}

void lcdInit(transpiler& t, std::string& b, const Expr& f, const std::string& indent) {
  // With fewer than six arguments the default pins 7, 6, 5, 4, 3, 2 are used whole; a partial list
  // is never mixed with them.
  if (argCount(f) < 6) return appendLine(b, indent, {"keshLCDInit(7, 6, 5, 4, 3, 2);"});
  appendLine(b, indent, {"keshLCDInit(", args(t, f, 1, 6), ");"});
}

void lcdPrint(transpiler& t, std::string& b, const Expr& f, const std::string& indent) {
  if (argCount(f) == 0) return;
  size_t first = 1;
  // With three or more arguments the first two go to keshLCDSetCursor. With one or two, every
  // argument is printed, so (LCD-PRINT 0 1) prints two characters.
  if (argCount(f) >= 3) {
    appendLine(b, indent, {"keshLCDSetCursor(", args(t, f, 1, 2), ");"});
    first = 3;
  }
  for (size_t i = first; i < f.List.size(); ++i) {
    const Expr* item = f.List[i].get();
    // A text atom is sent as an escaped C string, and anything else as one character from its int
    // value.
    if (isTextAtom(item)) {
      appendLine(b, indent, {"keshLCDString(\"", transpiler::escapeCString(unquoted(item->Atom)), "\");"});
    } else {
      appendLine(b, indent, {"keshLCDChar((int)(", t.emitExpr(item), "));"});
    }
  }
}

/// The script's event handler, element i of f, is run by the orchestrator when
/// the node reports the event; the sketch has nothing that could run it, so
/// the user hears once that it never runs there.
void warnUncalledHandler(transpiler& t, const Expr& f, size_t i) {
  // An argCount below i means the form names no handler, and nothing is said.
  if (argCount(f) < i) return;
  const Expr* handler = element(f, i);
  // A list handler is shown by its call name and an ellipsis, so (LOG "pressed") reads (LOG …). An
  // atom has its quotes stripped, so BTN and "BTN" read the same.
  std::string shown = handler->IsList ? "(" + callName(handler) + " \u2026)" : std::string(unquoted(handler->Atom));
  t.warn(msg::kHandlerNotCalled, callName(&f), quoted(shown));
}

/// The core's digitalPinToInterrupt is a macro that writes the pin twice: the
/// pin runs once, before the mode.
void interrupt(transpiler& t, std::string& b, const Expr& f, const std::string& indent, size_t needs) {
  // needs is 2 for ATTENTION and 3 for ON-EVENT, whose third element is the handler. In both,
  // element 1 is the pin and element 2 the mode, which is passed through unchanged.
  if (argCount(f) < needs) return;
  HeldOperands held;
  std::string pin = held.hold(arg(t, f, 1), "_kesh_pin");
  std::string mode = held.hold(arg(t, f, 2), "_kesh_mode");
  held.writeStatement(b, indent, {"attachInterrupt(digitalPinToInterrupt(", pin, "), ", kNoHandler, ", ", mode, ");"});
}

void onEvent(transpiler& t, std::string& b, const Expr& f, const std::string& indent) {
  interrupt(t, b, f, indent, 3);
  warnUncalledHandler(t, f, 3);
}

void onChange(transpiler& t, std::string& b, const Expr& f, const std::string& indent) {
  // Element 2 is the pin and element 4 the handler. The mode is fixed at CHANGE, so only the pin
  // is held.
  if (argCount(f) < 3) return;
  HeldOperands held;
  std::string pin = held.hold(arg(t, f, 2), "_kesh_pin");
  held.writeStatement(b, indent, {"attachInterrupt(digitalPinToInterrupt(", pin, "), ", kNoHandler, ", CHANGE);"});
  warnUncalledHandler(t, f, 4);
}

void pidInit(transpiler& t, std::string& b, const Expr& f, const std::string& indent) {
  if (argCount(f) < 2) return;
  std::string kp = arg(t, f, 1);
  std::string ki = arg(t, f, 2);
  // kd and the setpoint default to 0 when missing, and arguments past the fourth are not read.
  // Controller 0 is the one set up.
  std::string kd = argCount(f) >= 3 ? arg(t, f, 3) : "0";
  std::string setpoint = argCount(f) >= 4 ? arg(t, f, 4) : "0";
  appendLine(b, indent, {"keshPIDInit(0, (float)", kp, ", (float)", ki, ", (float)", kd, ");"});
  appendLine(b, indent, {"keshPIDSetpoint(0, ", setpoint, ");"});
}

void closedLoop(transpiler&, std::string& b, const Expr& f, const std::string& indent) {
  if (argCount(f) < 2) return;
  appendLine(b, indent, {"{ int _pv = keshReadA(0); int _out = keshPIDCompute(_pv); keshWriteA(9, _out); }"});
}

void openLoop(transpiler& t, std::string& b, const Expr& f, const std::string& indent) {
  if (argCount(f) < 2) return;
  appendLine(b, indent, {"keshWriteA(9, ", arg(t, f, 2), ");"});
}

Writer simple(Simple s) {
  return [s](transpiler& t, std::string& b, const Expr& f, const std::string& indent) {
    // Exactly the first needs arguments are passed, so (NEO-SET 6 1 2 3 4) still writes four. The
    // suffix closes the call, which lets LM35 wrap its pin as analogRead(pin) inside a longer
    // line.
    if (argCount(f) < s.needs) return;
    appendLine(b, indent, {s.call, args(t, f, 1, s.needs), s.suffix});
  };
}

Writer fixedLine(std::string_view line) {
  // The form's arguments are neither counted nor translated; the line is written as it stands.
  return [line](transpiler&, std::string& b, const Expr&, const std::string& indent) { appendLine(b, indent, {line}); };
}

const std::unordered_map<std::string, Writer>& deviceStatements() {
  // Built once on first use, with upper-case keys matched exactly. I2C-BEGIN maps to a writer that
  // appends nothing, so the form is accepted yet leaves no line.
  static const std::unordered_map<std::string, Writer> table = {
      {"WRITE", writeStatement},
      {"TONE", threeArgs("tone(", msg::kToneUsage)},
      {"PULSE", threeArgs("keshPulse(", msg::kPulseUsage)},
      {"BLINK", threeArgs("keshBlink(", msg::kBlinkUsage)},
      {"TOGGLE", simple({1, "keshToggle("})},
      {"SERVO", simple({2, "keshServoWrite("})},
      {"PIN-MODE", pinMode},
      {"LM35", simple({1, "Serial.println((int)map(analogRead(", "), 0, 1023, 0, 500));"})},
      {"ULTRASONIC", simple({2, "Serial.println(keshUltrasonicCm(", "));"})},
      {"DHT-READ", dhtRead},
      {"RTC-READ", fixedLine("Serial.print(keshRTCRead(0x02)); Serial.print(\":\"); Serial.print(keshRTCRead(0x01)); "
                             "Serial.print(\":\"); Serial.println(keshRTCRead(0x00));")},
      {"I2C-WRITE", simple({3, "keshI2CWriteReg("})},
      {"I2C-BEGIN", [](transpiler&, std::string&, const Expr&, const std::string&) {}},
      {"MP3-BEGIN", fixedLine("keshMP3Setup();")},
      {"MP3-PLAY", mp3("keshMP3Play(")},
      {"MP3-VOL", mp3("keshMP3Vol(")},
      {"SD-BEGIN", simple({1, "keshSDBegin("})},
      {"SD-WRITE", sdWrite},
      {"RTC-BEGIN", fixedLine("keshRTCBegin();")},
      {"LCD-INIT", lcdInit},
      {"LCD-CLEAR", fixedLine("keshLCDCommand(0x01);")},
      {"LCD-PRINT", lcdPrint},
      {"LCD-SETCURSOR", simple({2, "keshLCDSetCursor("})},
      {"NEO-SET", simple({4, "keshNeoSet("})},
      {"NEO-SHOW", simple({1, "keshNeoShow("})},
      {"NEO-CLEAR", simple({1, "keshNeoClear("})},
      {"ATTENTION", [](transpiler& t, std::string& b, const Expr& f, const std::string& i) { interrupt(t, b, f, i, 2); }},
      {"ON-EVENT", onEvent},
      {"ON-CHANGE", onChange},
      {"PID-INIT", pidInit},
      {"CLOSED-LOOP", closedLoop},
      {"OPEN-LOOP", openLoop},
      {"BATCH-BEGIN", fixedLine("keshBatchBegin();")},
      {"BATCH-END", fixedLine("keshBatchEnd();")},
      {"AUTOPILOT-BEGIN", fixedLine("keshAutopilotBegin();")},
      {"AUTOPILOT-END", fixedLine("keshAutopilotEnd();")},
  };
  return table;
}

}  // namespace

bool isDeviceStatement(const std::string& name) { return deviceStatements().contains(name); }

bool transpiler::emitDeviceStatement(std::string& b, const Expr& f, const std::string& name,
                                     const std::string& indent) {
  const auto& table = deviceStatements();
  auto it = table.find(name);
  if (it == table.end()) return false;
  // A writer may append nothing for a too-short form, yet the form still counts as handled, so
  // true is returned either way.
  it->second(*this, b, f, indent);
  return true;
}
