// What a list node becomes at its first evaluation: a small object that knows
// what its head names and where its operands are, so that later visits (every
// pass of a loop, every call of a macro) go straight to the work. The rules
// are eval's own; only the looking up is done once per node.
#pragma once

#include <cstdint>

#include "reader.h"
#include "value.h"

class Env;

/// The compiled form of one list node, kept on the node (Expr::Note).
class ListCode : public NodeNote {
 public:
  /// The list's value. The caller has checked the halt flag; the level of
  /// nesting is counted here.
  virtual Value run(Env& env) const = 0;
  /// Its integer reading, without making the value where the form computes an integer.
  virtual int64_t runInt(Env& env) const = 0;
};

/// Compiles list at its first visit and keeps the code on it; list must be a
/// list node. Threads that meet a node first at the same time agree on one code.
const ListCode& compileListCode(const Expr& list);

/// The code of a list node.
[[gnu::always_inline]] inline const ListCode& listCodeOf(const Expr& list) {
  if (const NodeNote* note = list.Note.load(std::memory_order_acquire)) return static_cast<const ListCode&>(*note);
  return compileListCode(list);
}
