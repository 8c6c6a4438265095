// The statement emitter: one form of a script as C statement lines, indented
// with one tab per level.
#include <unordered_set>
#include <utility>

#include "held_operands.h"
#include "symbols.h"
#include "transpile_messages.h"
#include "transpiler.h"

namespace {

/// Forms the expression emitter writes; as statements their value is dropped.
bool isValueForm(const std::string& name) {
  static const std::unordered_set<std::string> names = {
      "+",   "-",   "*",   "/",   "%",   "<",   ">",         "==",     "!=",     "<=",   ">=",       "AND",   "OR",
      "NOT", "ABS", "MIN", "MAX", "MOD", "MAP", "CONSTRAIN", "RANDOM", "MILLIS", "READ", "I2C-READ", "FIRST", "SECOND"};
  return names.contains(name);
}

/// Forms whose whole effect comes from the declaration pass.
bool writesNothing(const std::string& name) {
  return name == "NEW" || name == "STRUCT" || name == "DEFUN" || isDeviceForm(name);
}

/// Statement names the emitter always writes as the built-in form, whatever
/// DEFUN the script has. TONE, PULSE and BLINK give a short call to a DEFUN of
/// their name, and say for themselves when they run the built-in form.
bool alwaysBuiltIn(const std::string& name) {
  if (name == "TONE" || name == "PULSE" || name == "BLINK") return false;
  return isStatementName(name);
}

/// The counter of a FOR whose bounds or body cannot use the variable's own
/// name: the loop's variable is then a copy of it, made at the start of each pass.
constexpr std::string_view kPassCounter = "_kesh_pass";

}  // namespace

bool isStatementName(const std::string& name) {
  static const std::unordered_set<std::string> control = {
      "SET", "DO", "IF", "WHILE", "COND", "FOR", "BREAK", "CONTINUE", "EXIT", "DELAY", "DLY-US", "AWAIT", "LOG"};
  return control.contains(name) || isValueForm(name) || writesNothing(name) || isDeviceStatement(name);
}

namespace {

void emitIf(transpiler& t, std::string& b, const Expr& f, const std::string& indent) {
  if (argCount(f) < 1) return;
  std::string inner = indent + "\t";
  appendLine(b, indent, {"if (", t.emitExpr(element(f, 1)), "){"});
  if (const Expr* then = element(f, 2)) t.emitForm(b, then, inner);
  appendLine(b, indent, {"}"});
  const Expr* otherwise = element(f, 3);
  if (!otherwise) return;
  std::string scratch;
  appendLine(scratch, indent, {"else {"});
  size_t header = scratch.size();
  t.emitForm(scratch, otherwise, inner);
  if (scratch.size() == header) return;  // an else-branch that writes nothing leaves no block
  appendLine(scratch, indent, {"}"});
  b += scratch;
}

void emitWhile(transpiler& t, std::string& b, const Expr& f, const std::string& indent) {
  if (argCount(f) < 1) return;
  appendLine(b, indent, {"while (", t.emitExpr(element(f, 1)), "){"});
  t.emitLoopBody(b, f, 2, indent + "\t");
  appendLine(b, indent, {"}"});
}

void emitCond(transpiler& t, std::string& b, const Expr& f, const std::string& indent) {
  bool first = true;
  t.forEachCondClause(f, [&](const std::string& test, const Expr* body) {
    appendLine(b, indent, {first ? "if" : "else if", " (", test, ") {"});
    first = false;
    t.emitForm(b, body, indent + "\t");
    appendLine(b, indent, {"}"});
  });
}

void emitAwait(transpiler& t, std::string& b, const Expr& f, const std::string& indent) {
  if (argCount(f) < 2) return;
  std::string cond = t.emitExpr(element(f, 1));
  // The time-out runs once, before the wait begins; the condition on every poll.
  HeldOperands held;
  std::string timeout = held.hold(t.emitExpr(element(f, 2)), "_kesh_wait", "unsigned long");
  appendLine(b, indent, {"{ ", held.declarations(), "unsigned long _hs = millis();"});
  appendLine(b, indent, {"\twhile (millis() - _hs < (", timeout, ") && !(", cond, ")) { delay(1); }"});
  appendLine(b, indent, {"}"});
}

void emitSet(transpiler& t, std::string& b, const Expr& f, const std::string& indent) {
  const Expr* target = element(f, 1);
  if (argCount(f) < 2 || target->IsList) {
    t.warn(msg::kSetUsage);
    return;
  }
  appendLine(b, indent, {t.variableRef(cIdent(target->Atom), true), " = ", t.emitExpr(element(f, 2)), ";"});
}

void emitUnknown(transpiler& t, std::string& b, const Expr& f, const std::string& name,
                 const std::string& indent) {
  if (t.emitUserDefCall(b, f, indent)) return;
  t.warn(msg::kUnknownStatement, quoted(name));
  // Escaped, so a name holding a quote or a backslash still compiles.
  appendLine(b, indent, {"Serial.println(\"[KESH] unknown symbol: ", transpiler::escapeCString(name), "\");"});
}

}  // namespace

void transpiler::emitForm(std::string& b, const Expr* f, const std::string& indent) {
  if (!f) return;
  if (!f->IsList) {
    if (!decimalInteger(f->Atom)) warn(msg::kStrayAtom, quoted(f->Atom));
    return;
  }
  DepthGuard guard(*this);
  if (guard.tooDeep()) {
    warn(msg::kTooDeepStatement, kMaxNestingDepth);
    return;
  }
  std::string name = callName(f);
  const Expr& form = *f;
  if (alwaysBuiltIn(name)) noteBuiltinCall(form, name, CallPlace::Statement);
  if (name == "SET") return emitSet(*this, b, form, indent);
  if (name == "DO") {
    for (size_t i = 1; i < form.List.size(); ++i) emitForm(b, form.List[i].get(), indent);
    return;
  }
  if (name == "IF") return emitIf(*this, b, form, indent);
  if (name == "WHILE") return emitWhile(*this, b, form, indent);
  if (name == "COND") return emitCond(*this, b, form, indent);
  if (name == "FOR") return emitFor(b, form, indent);
  if (name == "BREAK" || name == "CONTINUE") {
    // C has no break or continue outside a loop: there it would not compile.
    if (loops_ == 0) return warn(msg::kOutsideLoop, name);
    return appendLine(b, indent, {name == "BREAK" ? "break;" : "continue;"});
  }
  if (name == "EXIT") {
    // A user function returns int, and a bare return does not compile there.
    return appendLine(b, indent, {inFunction_ ? "return 0;" : "return;"});
  }
  if (name == "DELAY" || name == "DLY-US") {
    if (argCount(form) < 1) return;
    std::string_view call = name == "DELAY" ? "delay(" : "delayMicroseconds(";
    return appendLine(b, indent, {call, emitExpr(element(form, 1)), ");"});
  }
  if (name == "AWAIT") return emitAwait(*this, b, form, indent);
  if (name == "LOG") return emitLog(b, form, indent);
  if (isValueForm(name)) return appendLine(b, indent, {"(void)(", emitExpr(f), ");"});
  if (writesNothing(name)) return;
  if (emitDeviceStatement(b, form, name, indent)) return;
  emitUnknown(*this, b, form, name, indent);
}

void transpiler::emitLoopBody(std::string& b, const Expr& loop, size_t first, const std::string& indent,
                              const std::string& counter) {
  ++loops_;
  if (!counter.empty()) locals_.push_back(counter);
  for (size_t i = first; i < loop.List.size(); ++i) emitForm(b, loop.List[i].get(), indent);
  if (!counter.empty()) locals_.pop_back();
  --loops_;
}

void transpiler::emitFor(std::string& b, const Expr& f, const std::string& indent) {
  if (argCount(f) < 3) return;
  std::string id = cIdent(atomText(element(f, 1)));
  std::string var = names.variable(id);
  // The bounds read what the name means around the loop, as the interpreter
  // reads them, and the end is read again before every pass; the body reads the
  // counter. A SET of the variable in the body changes what the pass reads,
  // never the passes.
  counters_.push_back({id});
  std::string from = emitExpr(element(f, 2));
  std::string to = emitExpr(element(f, 3));
  counters_.back().inBody = true;
  const size_t header = b.size();
  bool added = scope.insert(id).second;
  emitLoopBody(b, f, 4, indent + "\t", id);
  if (added) scope.erase(id);
  appendLine(b, indent, {"}"});
  LoopCounter used = std::move(counters_.back());
  counters_.pop_back();

  std::string head;
  if (!used.boundsName && !used.bodyWrites) {
    appendLine(head, indent, {"for (int ", var, " = ", from, "; ", var, " < ", to, "; ", var, "++) {"});
  } else {
    // The header declares only the hidden counter, so the bounds see the name
    // as it is outside the loop.
    appendLine(head, indent,
               {"for (int ", kPassCounter, " = ", from, "; ", kPassCounter, " < ", to, "; ", kPassCounter, "++) {"});
    if (used.bodyReads || used.bodyWrites) {
      appendLine(head, indent + "\t",
                 {"int ", var, " = ", kPassCounter, ";", used.bodyReads ? "" : " (void)" + var + ";"});
    }
  }
  b.insert(header, head);
}
