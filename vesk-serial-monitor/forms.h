// What every built-in form handler sees: its list node, its scope and the four
// ways to read an operand. Handlers live in forms_core.cc, forms_arith.cc,
// forms_hardware.cc and forms_timing.cc; form_table.cc maps names to them.
//
// Operand k is element k of the list (the head is element 0). A form that lacks
// an operand it needs stops there and yields the empty value: every reader below
// returns std::nullopt for a missing operand, evaluating nothing, and for an
// operand cut short because the run is unwinding (a halt, or the nesting limit)
// while it was read. So a handler reads its operands in order and returns at the
// first gap, sending and printing nothing:
//
//   Value formTone(const Form& f) {
//     auto pin = f.integer(1); if (!pin) return {};
//     auto hz = f.integer(2);  if (!hz) return {};
//     ...
//   }
//
// Operands a handler does not read are never evaluated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "env.h"
#include "eval.h"
#include "reader.h"
#include "state.h"
#include "value.h"

/// One evaluation of a built-in form: the list node and the scope it runs in.
class Form {
 public:
  Form(const Expr& node, Env& env) : node_(node), env_(env) {}

  /// Number of operands (elements after the head).
  size_t operandCount() const { return node_.List.size() - 1; }
  bool has(size_t k) const { return k >= 1 && k < node_.List.size(); }
  /// Operand k's node, unevaluated; k must exist.
  const Expr& operand(size_t k) const { return *node_.List[k]; }
  /// Operand k's node as shared by the tree (for keeping it beyond this run).
  const ExprPtr& operandPtr(size_t k) const { return node_.List[k]; }

  /// As integer: evaluated, 0 for anything but an integer. Inline: arithmetic
  /// and comparisons read nearly all their operands this way.
  std::optional<int64_t> integer(size_t k) const {
    if (!has(k)) return std::nullopt;
    return evalIntOperand(operand(k), env_);
  }
  /// As text: evaluated, then its text form.
  std::optional<std::string> text(size_t k) const;
  /// As name: not evaluated; the atom's own text, empty for a list.
  std::optional<std::string> name(size_t k) const;
  /// As expression: evaluated, the value unchanged.
  std::optional<Value> expression(size_t k) const;
  /// As expression for R = Value, as integer for R = int64_t.
  template <typename R>
  std::optional<R> read(size_t k) const;

  Env& env() const { return env_; }

 private:
  const Expr& node_;
  Env& env_;
};

template <>
inline std::optional<Value> Form::read<Value>(size_t k) const { return expression(k); }
template <>
inline std::optional<int64_t> Form::read<int64_t>(size_t k) const { return integer(k); }

/// Every built-in form has this shape.
using FormHandler = Value (*)(const Form& form);
/// A form's value read as integer, for forms that can give it without making
/// the value: arithmetic reads its operands as integers, IF hands the reading
/// on to its branch.
using IntegerFormHandler = int64_t (*)(const Form& form);
/// What forms that compute integers yield: none when an operand they need is
/// missing, which is the empty value (read as integer: 0).
using IntegerResult = std::optional<int64_t>;

/// The operation of a form that reads operands 1 and 2 as integers, left to
/// right, and combines them (+, comparisons, MIN, MAX...).
using BinaryOperation = int64_t (*)(int64_t, int64_t);

/// A built-in form: its name and its handlers.
struct BuiltinForm {
  std::string_view name;
  FormHandler handler = nullptr;
  /// Null where the value must be made and read (intOf of handler).
  IntegerFormHandler integerHandler = nullptr;
  /// The operation of a two-operand integer form, which compiled code may
  /// apply itself; null for every other form.
  BinaryOperation binaryOperation = nullptr;

  /// Runs the form for a caller that wants its value (R = Value) or its
  /// integer reading (R = int64_t).
  template <typename R>
  R run(const Form& form) const;
};

template <>
inline Value BuiltinForm::run<Value>(const Form& form) const { return handler(form); }
template <>
inline int64_t BuiltinForm::run<int64_t>(const Form& form) const {
  return integerHandler ? integerHandler(form) : intOf(handler(form));
}

/// NameHash of the name that operand node gives unevaluated (Form::name): an
/// atom's own, the empty name's for a list.
inline size_t nameHashOf(const Expr& node) { return node.IsList ? NameHash{}("") : node.Hash; }

/// The built-in form of this name (exact, case-sensitive), or nullptr.
const BuiltinForm* findForm(std::string_view name);
/// The same, for a name whose NameHash is known.
const BuiltinForm* findForm(std::string_view name, size_t hash);

/// What a loop does after one of its body forms, from the loop-control flags.
enum class LoopControl { Go, Continue, Break };

/// Reads and consumes this run's loop-control flags: a raised BREAK wins over
/// CONTINUE; the flag acted on is cleared, so one BREAK ends exactly one loop.
inline LoopControl takeLoopControl() {
  if (thisRun.breakLoop) {
    thisRun.breakLoop = false;
    return LoopControl::Break;
  }
  if (thisRun.continueLoop) {
    thisRun.continueLoop = false;
    return LoopControl::Continue;
  }
  return LoopControl::Go;
}

/// Clears both loop-control flags, as every loop pass does before its body.
inline void clearLoopControl() {
  thisRun.breakLoop = false;
  thisRun.continueLoop = false;
}
