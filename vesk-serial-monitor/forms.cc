// Operand readers and flag checks shared by the built-in form handlers.
#include "forms.h"

#include "eval.h"

// An operand read while the run began to unwind (a halt, or the nesting limit
// crossed inside it) is cut short, whatever value it yielded: the reader gives
// nothing, so the form stops there and no half-read form reaches the node or
// the console.

std::optional<std::string> Form::text(size_t k) const {
  if (!has(k)) return std::nullopt;
  std::string value = evalString(operand(k), env_);
  if (unwinding()) return std::nullopt;
  return value;
}

std::optional<std::string> Form::name(size_t k) const {
  if (!has(k)) return std::nullopt;
  return operand(k).Atom;
}

std::optional<Value> Form::expression(size_t k) const {
  if (!has(k)) return std::nullopt;
  Value value = eval(operand(k), env_);
  if (unwinding()) return std::nullopt;
  return value;
}
