// Test helpers: translate small script texts without files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "script_loader.h"
#include "symbols.h"
#include "transpiler.h"

/// What one emitter wrote, and the warnings it raised.
struct Emitted {
  std::string text;
  std::vector<std::string> warnings;
};

/// Runs the declaration pass over script and then the statement emitter over
/// each top-level form that is not a DEFUN, as loop() does.
inline Emitted emitStatements(std::string_view script, const std::string& indent = "\t\t") {
  LoadedScript loaded = parseForms(script, {});
  transpiler t = newTranspiler(false);
  t.scanForms(loaded.forms);
  t.warnings.clear();
  Emitted out;
  for (const ExprPtr& f : loaded.forms) {
    if (!isCall(f, "DEFUN")) t.emitForm(out.text, f.get(), indent);
  }
  out.warnings = t.warnings;
  return out;
}

/// The expression emitter's text for the last form of script, after the
/// declaration pass has seen the whole script; only its own warnings are kept.
inline Emitted emitExpression(std::string_view script) {
  LoadedScript loaded = parseForms(script, {});
  transpiler t = newTranspiler(false);
  t.scanForms(loaded.forms);
  t.warnings.clear();
  Emitted out;
  out.text = t.emitExpr(loaded.forms.empty() ? nullptr : loaded.forms.back().get());
  out.warnings = t.warnings;
  return out;
}

/// The body the DEFUN body emitter writes for the last DEFUN of script.
inline Emitted emitFunctionBody(std::string_view script) {
  LoadedScript loaded = parseForms(script, {});
  transpiler t = newTranspiler(false);
  t.scanForms(loaded.forms);
  t.warnings.clear();
  Emitted out;
  const Expr& d = *loaded.forms.back();
  t.emitBodyAsReturn(out.text, d.List, 3);
  out.warnings = t.warnings;
  return out;
}
