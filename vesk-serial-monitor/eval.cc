// The evaluator: atom rules, head evaluation, built-in dispatch, macro calls and
// the nesting limit that keeps every thread's stack safe.
#include "eval.h"

#include <charconv>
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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// An optional sign and decimal digits within the signed 64-bit range.
std::optional<int64_t> integerAtom(std::string_view atom) {
  std::string_view digits = atom;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (!isDigit(c)) return std::nullopt;
  }
  // from_chars takes a "-" but not a "+".
  std::string_view number = atom.front() == '+' ? digits : atom;
  int64_t value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
  return value;
}

/// A quoted atom's text: every leading and trailing double quote removed.
std::optional<std::string> quotedAtom(std::string_view atom) {
  if (atom.empty() || atom.front() != '"' || atom.back() != '"') return std::nullopt;
  size_t first = atom.find_first_not_of('"');
  if (first == std::string_view::npos) return std::string();
  size_t last = atom.find_last_not_of('"');
  return std::string(atom.substr(first, last - first + 1));
}

Value evalAtom(const std::string& atom, const EnvPtr& env) {
  if (auto i = integerAtom(atom)) return *i;
  if (auto text = quotedAtom(atom)) return std::move(*text);
  auto [value, found] = env->GetVar(atom);
  if (found) return value;
  return atom;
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
  std::string cmd = evalString(*expr.List[0], env);
  if (FormHandler handler = findForm(cmd)) return handler(Form(expr, env));
  if (std::optional<Macro> macro = env->GetMacro(cmd)) return callMacro(*macro, expr, env);
  cPrintf("%s%s%s%s\n", colour(196), texts::kUnknownSymbol, cmd, kReset);
  return {};
}

}  // namespace

Value eval(const Expr& expr, const EnvPtr& env) {
  if (stopExecution.load() != 0) return {};
  NestingGuard guard;
  if (!guard.allowed()) return {};
  if (!expr.IsList) return evalAtom(expr.Atom, env);
  return evalList(expr, env);
}

std::string evalString(const Expr& expr, const EnvPtr& env) {
  Value value = eval(expr, env);
  if (std::string* text = std::get_if<std::string>(&value.v)) return std::move(*text);
  return textOf(value);
}

int64_t evalInt(const Expr& expr, const EnvPtr& env) { return intOf(eval(expr, env)); }
