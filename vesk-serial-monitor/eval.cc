// The evaluator: atom rules, head evaluation, built-in dispatch, macro calls and
// the nesting limit that keeps every thread's stack safe.
#include "eval.h"

#include <optional>
#include <string_view>
#include <vector>

#include "ansi.h"
#include "console.h"
#include "forms.h"
#include "interpreter_texts.h"
#include "state.h"
#include "variable_names.h"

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

/// The variable an atom names along env's chain; most atoms that are no
/// variable anywhere are told at once by the process's name filter.
std::pair<int64_t, bool> variableOf(const Expr& atom, const Env& env) {
  if (!variableNames.mayExist(atom.Hash)) return {0, false};
  return env.GetVar(atom.Atom, atom.Hash);
}

Value evalAtom(const Expr& atom, Env& env) {
  if (atom.Integer) return *atom.Integer;
  if (auto text = quotedAtom(atom.Atom)) return std::move(*text);
  auto [value, found] = variableOf(atom, env);
  if (found) return value;
  return atom.Atom;
}

/// A head that is a plain name: evaluated, it names a variable or itself.
bool isPlainName(const Expr& head) { return !head.IsList && !head.Integer && !isQuoted(head.Atom); }

template <typename R>
R callMacro(const Macro& macro, const Expr& call, Env& env);

/// What a head's HeadForm holds once the head is known to name no built-in form.
const BuiltinForm kNoBuiltinForm{};

/// The built-in form a plain-name head names, or null; looked up once per node,
/// as the same heads come back on every pass of a loop or call.
const BuiltinForm* builtinFormOf(const Expr& head) {
  const BuiltinForm* form = head.HeadForm.load(std::memory_order_relaxed);
  if (!form) {
    form = findForm(head.Atom, head.Hash);
    if (!form) form = &kNoBuiltinForm;
    // Threads running the same node store the same pointer to constant data.
    head.HeadForm.store(form, std::memory_order_relaxed);
  }
  return form == &kNoBuiltinForm ? nullptr : form;
}

/// Carries out the form named cmd that is no built-in form: a macro along
/// env's chain. Out of line, so that built-in forms need no room for a call's
/// scope.
template <typename R>
[[gnu::noinline]] R runMacro(std::string_view cmd, size_t hash, const Expr& expr, Env& env) {
  if (MacroPtr macro = env.GetMacro(cmd, hash)) return callMacro<R>(*macro, expr, env);
  cPrintf("%s%s%s%s\n", colour(196), texts::kUnknownSymbol, cmd, kReset);
  return R{};
}

/// Carries out the form named cmd: a built-in form (form, when known), else a
/// macro along env's chain.
template <typename R>
R runForm(const BuiltinForm* form, std::string_view cmd, size_t hash, const Expr& expr, Env& env) {
  if (form) return form->run<R>(Form(expr, env));
  return runMacro<R>(cmd, hash, expr, env);
}

/// A form whose head is evaluated into its name's text: a list, a quoted text,
/// an integer, or a plain name that is a variable.
template <typename R>
[[gnu::noinline]] R runComputedHead(const Expr& expr, Env& env) {
  const std::string cmd = evalString(*expr.List[0], env);
  // A halt or the nesting limit met while the head was read leaves no form name
  // to act on: the run is unwinding, and "<nil>" is no unknown symbol.
  if (unwinding()) return R{};
  const size_t hash = NameHash{}(cmd);
  return runForm<R>(findForm(cmd, hash), cmd, hash, expr, env);
}

/// The integer operands of a call, held on the stack for the usual few.
class CallArguments {
 public:
  explicit CallArguments(size_t count) : values_(count <= kInline ? inline_ : (heap_.resize(count), heap_.data())) {}
  int64_t& operator[](size_t i) { return values_[i]; }

 private:
  static constexpr size_t kInline = 8;
  int64_t inline_[kInline];
  std::vector<int64_t> heap_;
  int64_t* values_;
};

/// Calls a user-defined form: parameters bound from the operands in the
/// caller's scope, body evaluated in a fresh scope whose parent is the caller's.
template <typename R>
R callMacro(const Macro& macro, const Expr& call, Env& env) {
  const size_t bound = std::min(macro.Args.size(), call.List.size() - 1);
  // Operands are read before the call's scope exists: reading them may add
  // variables to the caller's scope, which must not gain any under a live call.
  CallArguments arguments(bound);
  for (size_t i = 0; i < bound; ++i) arguments[i] = evalInt(*call.List[i + 1], env);
  Env scope(env);
  // The caller holds the macro until the call returns, so its parameter names outlive the scope.
  for (size_t i = 0; i < bound; ++i) scope.bindParameter(macro.Args[i], macro.ArgHashes[i], arguments[i]);
  if (macro.Body.empty()) return R{};
  // Only the last body form's value is the call's: the others are read without making one.
  for (size_t i = 0; i + 1 < macro.Body.size(); ++i) evalInt(*macro.Body[i], scope);
  return evalAs<R>(*macro.Body.back(), scope);
}

template <typename R>
R evalList(const Expr& expr, Env& env) {
  if (expr.List.empty()) return R{};
  const Expr& head = *expr.List[0];
  // The usual head, a plain name that no variable holds, names the form itself.
  // Its evaluation still counts one level and checks the halt flag.
  if (!isPlainName(head) || stopExecution.load() != 0 || nesting.depth >= kMaxEvalDepth ||
      (variableNames.mayExist(head.Hash) && variableOf(head, env).second))
    return runComputedHead<R>(expr, env);
  return runForm<R>(builtinFormOf(head), head.Atom, head.Hash, expr, env);
}

}  // namespace

bool unwinding() { return stopExecution.load() != 0 || nesting.exceeded; }

namespace {

/// evalInt of a list, out of line: the atoms, far more frequent, then pay for
/// no stack frame of their own.
[[gnu::noinline]] int64_t evalListInt(const Expr& expr, Env& env) {
  NestingGuard guard;
  return guard.allowed() ? evalList<int64_t>(expr, env) : 0;
}

}  // namespace

Value eval(const Expr& expr, Env& env) {
  if (stopExecution.load() != 0) return {};
  NestingGuard guard;
  if (!guard.allowed()) return {};
  if (!expr.IsList) return evalAtom(expr, env);
  return evalList<Value>(expr, env);
}

std::string evalString(const Expr& expr, Env& env) {
  Value value = eval(expr, env);
  if (std::string* text = std::get_if<std::string>(&value.v)) return std::move(*text);
  return textOf(value);
}

// The rules of eval, read as integer: texts read 0, and forms that compute an
// integer hand it over as it is.
int64_t evalInt(const Expr& expr, Env& env) {
  if (stopExecution.load() != 0) return 0;
  if (expr.IsList) return evalListInt(expr, env);
  // An atom nests no further: its level is only checked.
  if (nesting.depth >= kMaxEvalDepth) {
    NestingGuard crossing;  // reports the limit and starts the unwinding
    return 0;
  }
  if (expr.Integer) return *expr.Integer;
  if (isQuoted(expr.Atom)) return 0;
  return variableOf(expr, env).first;
}

// Here rather than beside the other operand readers, so that evalInt's atom
// rules and the unwinding check come inline: every integer operand passes here.
std::optional<int64_t> evalIntOperand(const Expr& expr, Env& env) {
  int64_t value = evalInt(expr, env);
  if (unwinding()) return std::nullopt;
  return value;
}
