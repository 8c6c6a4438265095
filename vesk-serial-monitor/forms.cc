// Operand readers and flag checks shared by the built-in form handlers.
#include "forms.h"

#include "eval.h"
#include "state.h"

std::optional<int64_t> Form::integer(size_t k) const {
  if (!has(k)) return std::nullopt;
  return evalInt(operand(k), env_);
}

std::optional<std::string> Form::text(size_t k) const {
  if (!has(k)) return std::nullopt;
  return evalString(operand(k), env_);
}

std::optional<std::string> Form::name(size_t k) const {
  if (!has(k)) return std::nullopt;
  return operand(k).Atom;
}

std::optional<Value> Form::expression(size_t k) const {
  if (!has(k)) return std::nullopt;
  return eval(operand(k), env_);
}

bool halted() { return stopExecution.load() != 0; }

// Loops look at the flags after every body form; a plain load first keeps the
// common case (no flag up) free of locked read-modify-writes.
LoopControl takeLoopControl() {
  if (breakLoop.load(std::memory_order_relaxed) && breakLoop.exchange(false)) return LoopControl::Break;
  if (continueLoop.load(std::memory_order_relaxed) && continueLoop.exchange(false)) return LoopControl::Continue;
  return LoopControl::Go;
}

void clearLoopControl() {
  if (breakLoop.load(std::memory_order_relaxed)) breakLoop.store(false);
  if (continueLoop.load(std::memory_order_relaxed)) continueLoop.store(false);
}
