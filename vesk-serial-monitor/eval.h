// The evaluator of KESH LISP: one node and one scope in, one value out.
//
// What the evaluator keeps between visits. Each is an exact shortcut: a script
// behaves as if every name were looked up along its scope chain at every use.
//
// - Compiled code of a list node (ListCode on Expr::Note, list_code.cc): the
//   form its head names and its operands sorted by kind, made at the node's
//   first visit and kept as long as the node. Nothing invalidates it, as it
//   depends on the node's text alone; what may change later is checked at each
//   visit: a head that has become a variable's name sends the visit the
//   computed way, and a macro is looked up at every call.
// - The variable-name filter (VariableNameFilter, variableNames): a bit per
//   name hash, set before a variable of that name is published (variable
//   tables, a macro's parameters), never cleared. An unset bit proves that no
//   scope holds the name, so the lookup is skipped; a set bit only lets it on.
// - Place hints (list_code.cc): the position in the innermost call scope's
//   table where a name read as operand was found last. Threads overwrite each
//   other's; each use checks the entry's name, so a wrong hint costs a lookup.
//   A scope's own table is searched first, so a match is what GetVar finds.
// - Outer variable places (OuterVarPlaces, in each call scope): where a name
//   read in the scope was found outside it, kept at the first read, forgotten
//   when the scope gains a name of its own, gone with the scope. Safe because
//   the scopes between gain no names while a scope below them lives
//   (Env::assertInnermost), call-scope entries do not move, and global
//   variables last as long as their table.
// - Macro lookups per thread (SharedMacros): the global macros a thread has
//   called, each filed under the table's version. Every definition takes a new
//   version, so any thread's next call looks again; a running call pins its
//   macro, so a redefinition never frees a body that still runs.
// - Interned names (InternedNames): name texts kept for the life of the process
//   (bounded, never removed); one text, one address. Compiled reads, macro
//   calls and parameter bindings compare addresses before bytes, and outer
//   variable places are keyed by them.
// - Skip pointers of the scope walks (Env::nextWithVars_, nextWithMacros_): a
//   call scope, when made, points past the enclosing call scopes that hold no
//   variables (macros) at that moment, to the nearest one that does or to a
//   shared scope; GetVar, lookUpVarKeepingPlace and GetMacro follow them.
//   Fixed for the scope's life. Safe because the scopes skipped gain no names
//   while a scope below them lives, the same innermost-scope rule as for outer
//   variable places; shared scopes, which gain names at any time, are never
//   skipped.
//
// The innermost-scope rule (a call scope gains names only while no scope below
// it lives) is checked by Env::assertInnermost in Debug builds only, which are
// the sanitizer builds of .ci/run; the default RelWithDebInfo build defines
// NDEBUG and relies on the rule unchecked.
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
#include "variable_name_filter.h"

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
