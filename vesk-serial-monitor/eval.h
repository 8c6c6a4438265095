// The evaluator of KESH LISP: one node and one scope in, one value out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "env.h"
#include "eval_nesting.h"
#include "list_code.h"
#include "reader.h"
#include "run_state.h"
#include "state.h"
#include "value.h"
#include "variable_names.h"

/// Evaluates expr in env. Never fails: a form that cannot be carried out yields
/// the empty value or 0. Once the run is halted, every node yields the empty value.
Value eval(const Expr& expr, Env& env);

/// True while this thread's run must end: a halt came since it started, or the
/// nesting limit was crossed and the run is unwinding. A form whose operand was read
/// while this became true must not act on it.
inline bool unwinding() { return runHalted() || evalNesting.exceeded; }

/// eval, then the value's text form.
std::string evalString(const Expr& expr, Env& env);

/// A quoted atom: its text stands between double quotes.
inline bool isQuotedAtom(std::string_view atom) { return !atom.empty() && atom.front() == '"' && atom.back() == '"'; }

/// The variable an atom names along env's chain, (value, found); most atoms
/// that are no variable anywhere are told at once by the process's name filter.
inline std::pair<int64_t, bool> variableOf(const Expr& atom, const Env& env) {
  if (!variableNames.mayExist(atom.Hash)) return {0, false};
  return env.GetVar(atom.Atom, atom.Hash);
}

/// eval, then the value's integer reading (0 for anything but an integer),
/// without making the value where the node computes an integer anyway. Inline:
/// nearly every operand is read this way, and most are atoms.
inline int64_t evalInt(const Expr& expr, Env& env) {
  if (runHalted()) return 0;
  if (expr.IsList) return listCodeOf(expr).runInt(env);
  // An atom nests no further: its level is only checked.
  if (evalNesting.depth >= kMaxEvalDepth) {
    NestingGuard crossing;  // reports the limit and starts the unwinding
    return 0;
  }
  if (expr.Integer) return *expr.Integer;
  if (isQuotedAtom(expr.Atom)) return 0;
  return variableOf(expr, env).first;
}

/// evalInt for an operand of a form: none when the run began to unwind while it
/// was read, so that the form does not act on it (Form::integer).
inline std::optional<int64_t> evalIntOperand(const Expr& expr, Env& env) {
  int64_t value = evalInt(expr, env);
  if (unwinding()) return std::nullopt;
  return value;
}

/// eval for R = Value, evalInt for R = int64_t: forms whose value is the value
/// of one of their operands hand on the reading their caller asked for.
template <typename R>
R evalAs(const Expr& expr, Env& env);
template <>
inline Value evalAs<Value>(const Expr& expr, Env& env) { return eval(expr, env); }
template <>
inline int64_t evalAs<int64_t>(const Expr& expr, Env& env) { return evalInt(expr, env); }

// For callers that hold a scope by its shared handle, such as globalEnv.
inline Value eval(const Expr& expr, const EnvPtr& env) { return eval(expr, *env); }
inline std::string evalString(const Expr& expr, const EnvPtr& env) { return evalString(expr, *env); }
inline int64_t evalInt(const Expr& expr, const EnvPtr& env) { return evalInt(expr, *env); }
