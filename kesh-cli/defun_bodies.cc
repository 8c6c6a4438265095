// DEFUN bodies: every form but the last as a statement, the last one returned,
// with IF, DO and COND followed into return position.
#include <utility>

#include "statement_values.h"
#include "symbols.h"
#include "transpile_messages.h"
#include "transpiler.h"

namespace {

/// Forms written as statements at the end of a body, followed by "return 0;",
/// although the expression emitter has a text for some of them.
bool isStatementOnly(const std::string& name) {
  return name == "EXIT" || name == "AWAIT" || name == "BLINK" || name == "DEFUN" || name == "PULSE" ||
         name == "WHILE" || name == "BATCH-BEGIN" || name == "BATCH-END" || name == "AUTOPILOT-BEGIN" ||
         name == "AUTOPILOT-END";
}

}  // namespace

void transpiler::emitFunction(std::string& b, const Expr& d) {
  std::vector<std::string> outer = std::exchange(locals_, parameterIds(d));
  std::vector<LoopCounter> outerCounters = std::exchange(counters_, {});
  emitBodyAsReturn(b, d.List, 3);
  locals_ = std::move(outer);
  counters_ = std::move(outerCounters);
}

void transpiler::emitBodyAsReturn(std::string& b, const std::vector<ExprPtr>& forms, size_t first) {
  bool wasInFunction = inFunction_;
  inFunction_ = true;
  const std::string indent = "\t";
  if (first >= forms.size()) {
    b += "\treturn 0;\n";
  } else {
    for (size_t i = first; i + 1 < forms.size(); ++i) emitForm(b, forms[i].get(), indent);
    const Expr* last = forms.back().get();
    if (!emitReturnOf(b, last, indent)) {
      emitForm(b, last, indent);
      b += "\treturn 0;\n";
    }
  }
  inFunction_ = wasInFunction;
}

bool transpiler::emitReturnOf(std::string& b, const Expr* f, const std::string& indent) {
  if (!f) return false;
  if (!f->IsList) {
    appendLine(b, indent, {"return ", emitExpr(f), ";"});
    return true;
  }
  DepthGuard guard(*this);
  if (guard.tooDeep()) {
    appendLine(b, indent, {"return ", emitExpr(f), ";"});  // the expression emitter warns and gives 0
    return true;
  }
  std::string name = callName(f);
  const std::string inner = indent + "\t";
  if (name == "IF" && f->List.size() >= 3) {
    noteBuiltinCall(*f, name, CallPlace::Statement);
    appendLine(b, indent, {"if (", emitExpr(element(*f, 1)), "){"});
    emitReturnOrZero(b, element(*f, 2), inner);
    appendLine(b, indent, {"}"});
    if (const Expr* otherwise = element(*f, 3)) {
      appendLine(b, indent, {"else {"});
      emitReturnOrZero(b, otherwise, inner);
      appendLine(b, indent, {"}"});
    } else {
      appendLine(b, indent, {"else { return 0; }"});
    }
    return true;
  }
  if (name == "DO") {
    noteBuiltinCall(*f, name, CallPlace::Statement);
    emitBodyAsReturn(b, f->List, 1);
    return true;
  }
  if (name == "COND") {
    // Each clause returns its own value; with none chosen, the empty value.
    noteBuiltinCall(*f, name, CallPlace::Statement);
    bool first = true;
    forEachCondClause(*f, [&](const std::string& test, const Expr* body) {
      appendLine(b, indent, {first ? "if" : "else if", " (", test, ") {"});
      first = false;
      emitReturnOrZero(b, body, inner);
      appendLine(b, indent, {"}"});
    });
    appendLine(b, indent, {first ? "return 0;" : "else { return 0; }"});
    return true;
  }
  if (isStatementOnly(name) || !hasValueTranslation(*f)) {
    warnValueLost(*f);
    return false;
  }
  appendLine(b, indent, {"return ", emitExpr(f), ";"});
  return true;
}

void transpiler::emitReturnOrZero(std::string& b, const Expr* f, const std::string& indent) {
  if (emitReturnOf(b, f, indent)) return;
  // EXIT's own statement in a function is that same return.
  if (callName(f) != "EXIT") emitForm(b, f, indent);
  appendLine(b, indent, {"return 0;"});
}

void transpiler::warnValueLost(const Expr& f) {
  if (auto interpreterGives = valueLostAsStatement(f)) warnAbout(f, msg::kValueLost, callName(&f), *interpreterGives);
}
