// The evaluator of KESH LISP: one node and one scope in, one value out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "env.h"
#include "reader.h"
#include "value.h"

/// How deep evaluations may nest on one thread (nested lists, macro calls,
/// INCLUDE chains). Deeper than this, the thread's run prints a message and
/// unwinds, long before the stack would overflow: an unoptimised build with
/// AddressSanitizer needs about 2 KiB per level at most (INCLUDE chains), so the
/// limit stays under 2 MiB of the 8 MiB that threads get by default.
inline constexpr int kMaxEvalDepth = 1000;

/// Evaluates expr in env. Never fails: a form that cannot be carried out yields
/// the empty value or 0. While the halt flag is up, every node yields the empty value.
Value eval(const Expr& expr, Env& env);

/// True while this thread's run must end: the halt flag is up, or the nesting
/// limit was crossed and the run is unwinding. A form whose operand was read
/// while this became true must not act on it.
bool unwinding();

/// evalInt for an operand of a form: none when the run began to unwind while it
/// was read, so that the form does not act on it (Form::integer).
std::optional<int64_t> evalIntOperand(const Expr& expr, Env& env);

/// eval, then the value's text form.
std::string evalString(const Expr& expr, Env& env);

/// eval, then the value's integer reading (0 for anything but an integer),
/// without making the value where the node computes an integer anyway.
int64_t evalInt(const Expr& expr, Env& env);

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
