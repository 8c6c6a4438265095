// The evaluator's entry points and its atom rules; list nodes run as the code
// they compile to (list_code.cc).
#include "eval.h"

#include <optional>
#include <string_view>

#include "ansi.h"
#include "console.h"
#include "interpreter_texts.h"

thread_local constinit EvalNesting evalNesting;

void reportTooDeep() { cPrintf("%s%s%s\n", colour(196), fmt::sprintf(texts::kTooDeep, kMaxEvalDepth), kReset); }

namespace {

/// A quoted atom's text: every leading and trailing double quote removed.
std::optional<std::string> quotedAtom(std::string_view atom) {
  if (!isQuotedAtom(atom)) return std::nullopt;
  size_t first = atom.find_first_not_of('"');
  if (first == std::string_view::npos) return std::string();
  size_t last = atom.find_last_not_of('"');
  return std::string(atom.substr(first, last - first + 1));
}

Value evalAtom(const Expr& atom, Env& env) {
  if (atom.Integer) return *atom.Integer;
  if (auto text = quotedAtom(atom.Atom)) return std::move(*text);
  auto [value, found] = variableOf(atom, env);
  if (found) return value;
  return atom.Atom;
}

}  // namespace

Value eval(const Expr& expr, Env& env) {
  if (runHalted()) return {};
  if (expr.IsList) return listCodeOf(expr).run(env);
  NestingGuard guard;
  if (!guard.allowed()) return {};
  return evalAtom(expr, env);
}

std::string evalString(const Expr& expr, Env& env) {
  Value value = eval(expr, env);
  if (std::string* text = std::get_if<std::string>(&value.v)) return std::move(*text);
  return textOf(value);
}
