// Test helpers: translate small script texts without files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "script_loader.h"
#include "symbols.h"
#include "transpile_messages.h"
#include "transpiler.h"

/// The warning that the call written is taken as the form, which the
/// interpreter knows in upper case only.
inline std::string notUpperCase(std::string_view written, std::string_view form) {
  return fmt::format(fmt::runtime(msg::kFormNotUpperCase), quoted(written), form, quoted(written));
}

/// What one emitter wrote, and the warnings it raised.
struct Emitted {
  std::string text;
  std::vector<std::string> warnings;
};

/// A script read from text with its declaration pass run; the pass's own
/// warnings are cleared so that only the emitter's remain.
struct Prepared {
  LoadedScript loaded;
  transpiler t;
};

inline Prepared prepare(std::string_view script) {
  Prepared p{parseForms(script, {}), newTranspiler(false)};
  p.t.scanForms(p.loaded.forms);
  p.t.warnings.clear();
  return p;
}

/// Runs the statement emitter over each top-level form that is not a DEFUN,
/// as loop() does.
inline Emitted emitStatements(std::string_view script, const std::string& indent = "\t\t") {
  Prepared p = prepare(script);
  Emitted out;
  for (const ExprPtr& f : p.loaded.forms) {
    if (!isCall(f, "DEFUN")) p.t.emitForm(out.text, f.get(), indent);
  }
  out.warnings = p.t.warnings;
  return out;
}

/// The expression emitter's text for the last form of script.
inline Emitted emitExpression(std::string_view script) {
  Prepared p = prepare(script);
  Emitted out;
  out.text = p.t.emitExpr(p.loaded.forms.empty() ? nullptr : p.loaded.forms.back().get());
  out.warnings = p.t.warnings;
  return out;
}

/// The body the DEFUN body emitter writes for the last form of script.
inline Emitted emitFunctionBody(std::string_view script) {
  Prepared p = prepare(script);
  Emitted out;
  p.t.emitFunction(out.text, *p.loaded.forms.back());
  out.warnings = p.t.warnings;
  return out;
}
