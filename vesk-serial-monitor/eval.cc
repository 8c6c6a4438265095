// The evaluator: atom rules, head evaluation, built-in dispatch, macro calls and
// the nesting limit that keeps every thread's stack safe.
#include "eval.h"

#include <optional>
#include <string_view>

#include "ansi.h"
#include "console.h"
#include "forms.h"
#include "interpreter_texts.h"
#include "state.h"

namespace {

/// Nesting of eval on this thread. Once the limit is crossed, every eval on the
/// thread yields the empty value until the outermost one returns, so the whole
/// run unwinds instead of carrying on from half-finished forms.
struct EvalNesting {
  int depth = 0;
  bool exceeded = false;
};
thread_local EvalNesting nesting;

/// Counts one level of eval for as long as it lives.
class NestingGuard {
 public:
  NestingGuard() {
    if (++nesting.depth > kMaxEvalDepth && !nesting.exceeded) {
      nesting.exceeded = true;
      cPrintf("%s%s%s\n", colour(196), fmt::sprintf(texts::kTooDeep, kMaxEvalDepth), kReset);
    }
  }
  ~NestingGuard() {
    if (--nesting.depth == 0) nesting.exceeded = false;
  }
  bool allowed() const { return !nesting.exceeded; }
};

bool isQuoted(std::string_view atom) { return !atom.empty() && atom.front() == '"' && atom.back() == '"'; }

/// A quoted atom's text: every leading and trailing double quote removed.
std::optional<std::string> quotedAtom(std::string_view atom) {
  if (!isQuoted(atom)) return std::nullopt;
  size_t first = atom.find_first_not_of('"');
  if (first == std::string_view::npos) return std::string();
  size_t last = atom.find_last_not_of('"');
  return std::string(atom.substr(first, last - first + 1));
}

Value evalAtom(const Expr& atom, const EnvPtr& env) {
  if (atom.Integer) return *atom.Integer;
  if (auto text = quotedAtom(atom.Atom)) return std::move(*text);
  auto [value, found] = env->GetVar(atom.Atom, atom.Hash);
  if (found) return value;
  return atom.Atom;
}

/// A form name and its NameHash.
struct FormName {
  std::string_view text;
  size_t hash;
};

/// The form name: the head evaluated like any operand, as text. A head that is
/// a plain name and no variable names itself, so the usual head costs one
/// lookup and no copy; `storage` holds the text of any other head.
FormName formName(const Expr& head, const EnvPtr& env, std::string& storage) {
  if (!head.IsList && !head.Integer && !isQuoted(head.Atom) && stopExecution.load() == 0) {
    NestingGuard guard;  // the head counts one level, as its eval would
    if (guard.allowed()) {
      auto [value, found] = env->GetVar(head.Atom, head.Hash);
      if (!found) return {head.Atom, head.Hash};
      storage = std::to_string(value);
      return {storage, NameHash{}(storage)};
    }
  }
  storage = evalString(head, env);
  return {storage, NameHash{}(storage)};
}

/// Calls a user-defined form: parameters bound from the operands in the
/// caller's scope, body evaluated in a fresh scope whose parent is the caller's.
Value callMacro(const Macro& macro, const Expr& call, const EnvPtr& env) {
  EnvPtr scope = NewEnv(env);
  for (size_t i = 0; i < macro.Args.size() && i + 1 < call.List.size(); ++i)
    scope->setOwnVar(macro.Args[i], evalInt(*call.List[i + 1], env));
  Value last;
  for (const ExprPtr& form : macro.Body) last = eval(*form, scope);
  return last;
}

Value evalList(const Expr& expr, const EnvPtr& env) {
  if (expr.List.empty()) return {};
  std::string storage;
  const FormName cmd = formName(*expr.List[0], env, storage);
  // A halt or the nesting limit met while the head was read leaves no form name
  // to act on: the run is unwinding, and "<nil>" is no unknown symbol.
  if (unwinding()) return {};
  if (FormHandler handler = findForm(cmd.text, cmd.hash)) return handler(Form(expr, env));
  if (MacroPtr macro = env->GetMacro(cmd.text)) return callMacro(*macro, expr, env);
  cPrintf("%s%s%s%s\n", colour(196), texts::kUnknownSymbol, cmd.text, kReset);
  return {};
}

}  // namespace

bool unwinding() { return stopExecution.load() != 0 || nesting.exceeded; }

Value eval(const Expr& expr, const EnvPtr& env) {
  if (stopExecution.load() != 0) return {};
  NestingGuard guard;
  if (!guard.allowed()) return {};
  if (!expr.IsList) return evalAtom(expr, env);
  return evalList(expr, env);
}

std::string evalString(const Expr& expr, const EnvPtr& env) {
  Value value = eval(expr, env);
  if (std::string* text = std::get_if<std::string>(&value.v)) return std::move(*text);
  return textOf(value);
}

int64_t evalInt(const Expr& expr, const EnvPtr& env) {
  if (expr.IsList) return intOf(eval(expr, env));
  // An atom read as integer needs no value made: the rules of evalAtom, with
  // texts read as 0.
  if (stopExecution.load() != 0) return 0;
  NestingGuard guard;
  if (!guard.allowed() || isQuoted(expr.Atom)) return 0;
  if (expr.Integer) return *expr.Integer;
  return env->GetVar(expr.Atom, expr.Hash).first;
}
