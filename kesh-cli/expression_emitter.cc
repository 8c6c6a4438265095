// The expression emitter: one node of a script as one C int expression, and the
// LOG statement, user function calls and C string escaping beside it.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <unordered_map>

#include "c_escapes.h"
#include "held_operands.h"
#include "symbols.h"
#include "transpile_messages.h"
#include "transpiler.h"

namespace {

bool isDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool isHexDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

/// The value of "0x" + rest when rest is a signed hexadecimal within 32 bits.
std::optional<long long> hexInteger(std::string_view rest) {
  bool negative = false;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  if (!isHexDigits(rest)) return std::nullopt;
  long long value = 0;
  for (char c : rest) {
    int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
    value = value * 16 + digit;
    if (value > 0x80000000LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFFLL || value < -0x80000000LL) return std::nullopt;
  return value;
}

/// True for a finite decimal floating-point number: sign, digits with at most
/// one point and at least one digit, optional exponent.
bool isFloatNumber(std::string_view s) {
  std::string_view rest = s;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) rest.remove_prefix(1);
  size_t digits = 0, i = 0;
  bool point = false;
  for (; i < rest.size(); ++i) {
    char c = rest[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
    std::string_view exp = rest.substr(i + 1);
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.remove_prefix(1);
    if (!isDigits(exp)) return false;
    i = rest.size();
  }
  if (i != rest.size()) return false;
  std::string text(s);
  errno = 0;
  double value = std::strtod(text.c_str(), nullptr);
  return !(errno == ERANGE && std::isinf(value));
}

std::string stripQuotes(std::string_view s) {
  while (s.starts_with('"')) s.remove_prefix(1);
  while (s.ends_with('"')) s.remove_suffix(1);
  return std::string(s);
}

std::string withoutLeadingZeros(std::string_view digits) {
  size_t nonZero = digits.find_first_not_of('0');
  return nonZero == std::string_view::npos ? "0" : std::string(digits.substr(nonZero));
}

/// One expression form: the arguments it needs and how it is written.
struct ExprForm {
  size_t needs;
  std::function<std::string(transpiler&, const Expr&)> write;
};

std::string arg(transpiler& t, const Expr& f, size_t i) { return t.emitExpr(element(f, i)); }

ExprForm binary(std::string op) {
  return {2, [op](transpiler& t, const Expr& f) {
            return concat({"(", arg(t, f, 1), " ", op, " ", arg(t, f, 2), ")"});
          }};
}

ExprForm around(size_t needs, std::string open, std::vector<std::string> seps) {
  // open e1 seps[0] e2 seps[1] …: the arguments in order, each once.
  return {needs, [needs, open, seps](transpiler& t, const Expr& f) {
            std::string out = open;
            for (size_t i = 1; i <= needs; ++i) {
              out += arg(t, f, i);
              out += seps[i - 1];
            }
            return out;
          }};
}

ExprForm constant(size_t needs, std::string text) {
  return {needs, [text](transpiler&, const Expr&) { return text; }};
}

bool typeIs(const Expr& f, std::initializer_list<std::string_view> letters) {
  std::string type = upperCase(atomText(element(f, 1)));
  for (std::string_view l : letters) {
    if (type == l) return true;
  }
  return false;
}

}  // namespace

std::optional<long long> decimalInteger(std::string_view atom) {
  std::string_view digits = atom;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (!isDigits(digits)) return std::nullopt;
  unsigned long long value = 0;
  const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
  for (char c : digits) {
    unsigned digit = static_cast<unsigned>(c - '0');
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (negative) return value == 0 ? 0LL : static_cast<long long>(0ULL - value);
  return static_cast<long long>(value);
}

namespace {

/// MIN and MAX need each operand twice, ABS its operand three times: each runs
/// once and is held for the comparison and the result.
ExprForm minMax(std::string cmp) {
  return {2, [cmp](transpiler& t, const Expr& f) {
            HeldOperands held;
            std::string a = held.hold(arg(t, f, 1), "_kesh_a");
            std::string b = held.hold(arg(t, f, 2), "_kesh_b");
            return held.expression(concat({"(((", a, ") ", cmp, " (", b, ")) ? (", a, ") : (", b, "))"}));
          }};
}

std::string absForm(transpiler& t, const Expr& f) {
  HeldOperands held;
  std::string a = held.hold(arg(t, f, 1), "_kesh_a");
  return held.expression(concat({"(((", a, ") < 0) ? -((", a, ")) : (", a, "))"}));
}

/// The Arduino mapping in long arithmetic: an int is 16 bits on the board, and
/// (v - inMin) * (outMax - outMin) overflows it for ordinary analog readings.
/// Each operand stands in its own parentheses, so negative bounds stay numbers.
std::string mapForm(transpiler& t, const Expr& f) {
  HeldOperands held;
  std::string v = held.hold(arg(t, f, 1), "_kesh_v");
  std::string inMin = held.hold(arg(t, f, 2), "_kesh_in_lo");
  std::string inMax = held.hold(arg(t, f, 3), "_kesh_in_hi");
  std::string outMin = held.hold(arg(t, f, 4), "_kesh_out_lo");
  std::string outMax = held.hold(arg(t, f, 5), "_kesh_out_hi");
  return held.expression(concat({"(((", inMax, ")==(", inMin, ") ? 0 : (int)(((long)(", v, ")-(", inMin, "))*((long)(",
                                 outMax, ")-(", outMin, "))/((long)(", inMax, ")-(", inMin, "))+(", outMin, "))))"}));
}

/// The core's constrain is a macro that writes its value up to three times.
std::string constrainForm(transpiler& t, const Expr& f) {
  HeldOperands held;
  std::string v = held.hold(arg(t, f, 1), "_kesh_v");
  std::string low = held.hold(arg(t, f, 2), "_kesh_lo");
  std::string high = held.hold(arg(t, f, 3), "_kesh_hi");
  return held.expression(concat({"constrain(", v, ", ", low, ", ", high, ")"}));
}

std::string ifForm(transpiler& t, const Expr& f) {
  std::string cond = arg(t, f, 1);
  std::string then = arg(t, f, 2);
  std::string otherwise = argCount(f) >= 3 ? arg(t, f, 3) : "0";
  return concat({"(", cond, " ? ", then, " : ", otherwise, ")"});
}

std::string setForm(transpiler& t, const Expr& f) {
  const Expr* target = element(f, 1);
  if (target->IsList) return "0";
  return concat({"(", t.variableRef(cIdent(target->Atom), true), " = ", arg(t, f, 2), ")"});
}

std::string readForm(transpiler& t, const Expr& f) {
  return concat({typeIs(f, {"A"}) ? "keshReadA(" : "keshReadD(", arg(t, f, 2), ")"});
}

std::string writeForm(transpiler& t, const Expr& f) {
  std::string_view call = typeIs(f, {"A", "P"}) ? "keshWriteA(" : "keshWriteD(";
  return concat({call, arg(t, f, 2), ", ", arg(t, f, 3), ")"});
}

/// The board's helper reads one byte from a bus address; the register argument
/// is accepted for the script's sake and not written.
std::string i2cReadByteForm(transpiler& t, const Expr& f) { return concat({"keshI2CReadByte(", arg(t, f, 1), ")"}); }

std::string noMeaning(transpiler& t, const Expr& f) {
  t.warnAbout(f, msg::kNoMeaning, callName(&f));
  return "0";
}

const std::unordered_map<std::string, ExprForm>& exprForms() {
  static const std::unordered_map<std::string, ExprForm> forms = [] {
    std::unordered_map<std::string, ExprForm> m;
    for (std::string op : {"+", "-", "*", "/", "<", ">", "==", "!=", "<=", ">="}) m.emplace(op, binary(op));
    m.emplace("%", around(2, "((", {") % (", "))"}));
    m.emplace("MOD", around(2, "((", {") % (", "))"}));
    m.emplace("AND", around(2, "((", {") && (", "))"}));
    m.emplace("OR", around(2, "((", {") || (", "))"}));
    m.emplace("NOT", around(1, "(!(", {"))"}));
    m.emplace("IF", ExprForm{2, ifForm});
    m.emplace("MIN", minMax("<"));
    m.emplace("MAX", minMax(">"));
    m.emplace("ABS", ExprForm{1, absForm});
    m.emplace("MAP", ExprForm{5, mapForm});
    m.emplace("CONSTRAIN", ExprForm{3, constrainForm});
    m.emplace("RANDOM", around(2, "random(", {", ", "+1)"}));
    m.emplace("SET", ExprForm{2, setForm});
    m.emplace("READ", ExprForm{2, readForm});
    m.emplace("WRITE", ExprForm{3, writeForm});
    m.emplace("TOGGLE", around(1, "keshToggle(", {")"}));
    m.emplace("DELAY", around(1, "(delay(", {"), 0)"}));
    m.emplace("DLY-US", around(1, "(delayMicroseconds(", {"), 0)"}));
    m.emplace("MILLIS", constant(0, "(int)millis()"));
    m.emplace("TONE", around(3, "(tone(", {", ", ", ", "), 0)"}));
    m.emplace("BLINK", around(3, "(keshBlink(", {", ", ", ", "), 0)"}));
    m.emplace("PULSE", around(3, "(keshPulse(", {", ", ", ", "), 0)"}));
    m.emplace("LM35", around(1, "(int)map(analogRead(", {"), 0, 1023, 0, 500)"}));
    m.emplace("ULTRASONIC", around(2, "keshUltrasonicCm(", {", ", ")"}));
    m.emplace("DHT-READ", around(2, "(keshDHTRead(", {", ", ", &_dht_t, &_dht_h) == 0 ? _dht_t : 0)"}));
    m.emplace("DHT-T", constant(0, "_dht_t"));
    m.emplace("DHT-H", constant(0, "_dht_h"));
    m.emplace("I2C-READ", around(2, "keshI2CReadReg(", {", ", ")"}));
    m.emplace("I2C-READ-WORD", around(2, "keshI2CReadWord(", {", ", ")"}));
    m.emplace("I2C-READ-BYTE", ExprForm{2, i2cReadByteForm});
    m.emplace("RTC-READ", constant(0, "keshRTCRead(0x00)"));
    m.emplace("RTC-HOUR", constant(0, "keshRTCHour()"));
    m.emplace("RTC-MIN", constant(0, "keshRTCMin()"));
    m.emplace("RTC-SEC", constant(0, "keshRTCSec()"));
    m.emplace("PID-COMPUTE", around(1, "keshPIDCompute(", {")"}));
    m.emplace("FIRST", ExprForm{0, noMeaning});
    m.emplace("SECOND", ExprForm{0, noMeaning});
    return m;
  }();
  return forms;
}

}  // namespace

std::string transpiler::emitExpr(const Expr* f) {
  if (!f || !f->IsList) return emitAtom(f);
  DepthGuard guard(*this);
  if (guard.tooDeep()) {
    warnAbout(*f, msg::kTooDeepExpression, kMaxNestingDepth);
    return "0";
  }
  std::string text = emitCall(*f, callName(f));
  if (text.size() > kMaxExpressionLength) {
    warnAbout(*f, msg::kTooLongExpression, kMaxExpressionLength);
    return "0";
  }
  return text;
}

std::string transpiler::emitAtom(const Expr* f) {
  if (!f) return "0";
  std::string_view atom = f->Atom;
  if (auto value = decimalInteger(atom)) return std::to_string(*value);
  if (atom.starts_with('"')) return "0";
  // A variable of the script is read as one whatever it looks like (A5, D5 or
  // 0x10), as the interpreter reads it; only outside its reach is it a pin.
  std::string id = cIdent(atom);
  if (inReach(id)) {
    variableSpellings_.add(id, atom);
    return variableRef(id);
  }
  if (atom.starts_with("0x") || atom.starts_with("0X")) {
    if (auto value = hexInteger(atom.substr(2))) return std::to_string(*value);
  }
  if (atom.find('.') != std::string_view::npos && isFloatNumber(atom)) return std::string(atom);
  std::string upper = upperCase(atom);
  if (upper.size() >= 2 && isDigits(std::string_view(upper).substr(1))) {
    // The board's core names analog pins only; a digital pin is its number.
    if (upper[0] == 'A') return upper;
    if (upper[0] == 'D') return withoutLeadingZeros(std::string_view(upper).substr(1));
  }
  warnAbout(*f, msg::kUnknownSymbol, quoted(atom));
  return "0";
}

std::string transpiler::emitCall(const Expr& f, const std::string& name) {
  const auto& forms = exprForms();
  if (auto it = forms.find(name); it != forms.end()) {
    noteBuiltinCall(f, name, CallPlace::Expression);
    if (argCount(f) < it->second.needs) return "0";
    return it->second.write(*this, f);
  }
  if (name == "LOG" || name == "DO" || name == "COND") {
    noteBuiltinCall(f, name, CallPlace::Expression);
    if (name == "LOG") return emitLogExpr(f);
    return name == "DO" ? doValue(f) : condValue(f);
  }
  // A statement has no value; a DEFUN of its very name is called in its place.
  if (isStatementName(name) && !defunNamed(name)) return statementValue(f);
  std::string fn = cIdent(name);
  if (defuns.contains(fn)) {
    noteDefunCall(name, CallPlace::Expression);
    return emitUserCall(f, fn);
  }
  warnAbout(f, msg::kUnknownCall, quoted(name));
  return "0";
}

bool isExpressionForm(const std::string& name) {
  return name == "LOG" || name == "DO" || name == "COND" || exprForms().contains(name);
}

bool transpiler::hasValueTranslation(const Expr& f) {
  std::string name = callName(&f);
  return !f.IsList || !isStatementName(name) || isExpressionForm(name) || defunNamed(name);
}

namespace {

/// Statement lines as one line, for a statement expression.
std::string oneLine(std::string_view lines) {
  std::string out;
  for (size_t pos = 0; pos < lines.size();) {
    size_t end = lines.find('\n', pos);
    if (end == std::string_view::npos) end = lines.size();
    std::string_view line = lines.substr(pos, end - pos);
    line.remove_prefix(std::min(line.find_first_not_of('\t'), line.size()));
    if (!out.empty()) out.push_back(' ');
    out.append(line);
    pos = end + 1;
  }
  return out;
}

}  // namespace

std::string transpiler::doValue(const Expr& f) {
  if (argCount(f) == 0) return "0";
  std::string statements;
  for (size_t i = 1; i + 1 < f.List.size(); ++i) emitForm(statements, f.List[i].get(), "");
  std::string value = emitExpr(f.List.back().get());
  if (statements.empty()) return value;
  return concat({"({ ", oneLine(statements), " ", value, "; })"});
}

std::string transpiler::condValue(const Expr& f) {
  // Chained conditionals run the tests in order and only the chosen value.
  std::string out;
  forEachCondClause(f, [&](const std::string& test, const Expr* body) {
    out += concat({test, " ? ", emitExpr(body), " : "});
  });
  if (out.empty()) return "0";
  return concat({"(", out, "0)"});
}

std::string transpiler::statementValue(const Expr& f) {
  warnValueLost(f);
  std::string statements;
  emitForm(statements, &f, "");
  if (statements.empty()) return "0";
  return concat({"({ ", oneLine(statements), " 0; })"});
}

const Expr* transpiler::defunNamed(const std::string& name) const {
  auto it = defunsByName_.find(name);
  return it == defunsByName_.end() ? nullptr : it->second;
}

void transpiler::noteBuiltinCall(const Expr& f, const std::string& name, CallPlace place) {
  noteFormSpelling(f, name);
  noteDefunNamedLikeForm(name, place, msg::kDefunNamedLikeForm);
}

void transpiler::noteFormSpelling(const Expr& f, const std::string& name) {
  // The interpreter matches form names exactly; another spelling is a macro's
  // name there, or no name at all.
  std::string_view head = atomText(element(f, 0));
  if (head == name || defunAtoms_.contains(head)) return;
  warnAbout(f, msg::kFormNotUpperCase, quoted(head), name, quoted(head));
}

void transpiler::noteDefunCall(const std::string& name, CallPlace place) {
  // A statement-only form in an expression, or an expression-only one in a
  // statement: the interpreter may still run the built-in form there.
  if (isStatementName(name) || isExpressionForm(name)) noteDefunNamedLikeForm(name, place, msg::kDefunCalledForForm);
}

void transpiler::noteDefunNamedLikeForm(const std::string& name, CallPlace place, std::string_view format) {
  const Expr* named = defunNamed(name);
  if (!named) return;
  const Expr& d = *named;
  std::string_view where = place == CallPlace::Statement ? msg::kInStatement : msg::kInExpression;
  warnAbout(d, format, quoted(atomText(element(d, 1))), name, where);
}

std::string transpiler::callee(const std::string& id) {
  std::string name = names.function(id);
  if (names.variable(id) != name) return name;
  if (std::find(locals_.begin(), locals_.end(), id) != locals_.end()) return "::" + name;
  // A FOR header declaring a counter of this name would hide the function.
  if (!counters_.empty() && !counters_.back().inBody && counters_.back().id == id) counters_.back().boundsName = true;
  return name;
}

std::string transpiler::variableRef(const std::string& id, bool writes) {
  // The innermost FOR of this name owns it; a FOR whose bounds are being
  // written reads what the name means around it.
  for (auto it = counters_.rbegin(); it != counters_.rend(); ++it) {
    if (it->id != id) continue;
    if (!it->inBody) {
      it->boundsName = true;
      continue;
    }
    (writes ? it->bodyWrites : it->bodyReads) = true;
    break;
  }
  return names.variable(id);
}

struct transpiler::LogLine {
  std::vector<std::string> prints;
  HeldOperands held;
};

transpiler::LogLine transpiler::logLine(const Expr& f, bool textNeedsClosingQuote) {
  // The interpreter runs every item before it prints the line, and prints one
  // space after each item; the sketch prints one between items.
  struct Item {
    bool text;
    std::string c;  ///< the text's literal, or the value's C text
  };
  std::vector<Item> items;
  bool laterItemMayPrint = false;
  for (size_t i = 1; i < f.List.size(); ++i) {
    const Expr* item = f.List[i].get();
    bool text = !item->IsList && item->Atom.starts_with('"') && (!textNeedsClosingQuote || item->Atom.ends_with('"'));
    if (text) {
      items.push_back({true, escapeCString(stripQuotes(item->Atom))});
      continue;
    }
    size_t callsBefore = userCalls_;
    std::string c = emitExpr(item);
    if (i > 1 && (userCalls_ != callsBefore || c.find("Serial.") != std::string::npos)) laterItemMayPrint = true;
    items.push_back({false, std::move(c)});
  }
  LogLine line;
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    bool last = i + 1 == items.size();
    if (item.text) {
      line.prints.push_back(concat({"Serial.print(\"", item.c, last ? "" : " ", "\")"}));
      continue;
    }
    std::string value = laterItemMayPrint ? line.held.hold(item.c, "_kesh_log" + std::to_string(i + 1)) : item.c;
    line.prints.push_back(concat({"Serial.print((int)(", value, "))"}));
    if (!last) line.prints.push_back("Serial.print(\" \")");
  }
  line.prints.push_back("Serial.println()");
  return line;
}

std::string transpiler::emitLogExpr(const Expr& f) {
  if (argCount(f) == 0) return "0";
  LogLine line = logLine(f, false);
  std::string out = "(";
  for (const std::string& print : line.prints) out += print + ", ";
  out += "0)";
  return line.held.expression(out);
}

void transpiler::emitLog(std::string& b, const Expr& f, const std::string& indent) {
  LogLine line = logLine(f, true);
  const std::string inner = line.held.openBlock(b, indent);
  for (const std::string& print : line.prints) appendLine(b, inner, {print, ";"});
  line.held.closeBlock(b, indent);
}

bool transpiler::emitUserDefCall(std::string& b, const Expr& f, const std::string& indent) {
  std::string fn = cIdent(callName(&f));
  if (!defuns.contains(fn)) return false;
  noteDefunCall(callName(&f), CallPlace::Statement);
  appendLine(b, indent, {emitUserCall(f, fn), ";"});
  return true;
}

bool transpiler::inReach(const std::string& id) const {
  return globals.contains(id) || std::find(locals_.begin(), locals_.end(), id) != locals_.end();
}

std::string transpiler::emitUserCall(const Expr& f, const std::string& id) {
  ++userCalls_;
  if (const Expr* head = element(f, 0); head && !head->IsList) functionSpellings_.add(id, head->Atom);
  // The interpreter binds what the call gives and never evaluates more; a
  // parameter left unbound reads the caller's variable of its name, or 0.
  std::vector<std::string> params = parameterIds(*defuns.at(id));
  size_t given = argCount(f);
  if (given < params.size()) warnAbout(f, msg::kMissingArguments, quoted(callName(&f)), given, params.size());
  if (given > params.size()) warnAbout(f, msg::kExtraArguments, quoted(callName(&f)), given, params.size());
  std::string out;
  for (size_t i = 0; i < params.size(); ++i) {
    if (i > 0) out += ", ";
    if (i < given) {
      out += emitExpr(element(f, i + 1));
    } else {
      out += inReach(params[i]) ? variableRef(params[i]) : "0";
    }
  }
  return concat({callee(id), "(", out, ")"});
}

std::string transpiler::escapeCString(std::string_view s) { return cStringText(s); }
