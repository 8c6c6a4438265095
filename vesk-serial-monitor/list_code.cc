// Compiled list nodes: the form a head names is found once, the usual forms of
// loops and calls (arithmetic, comparison, IF, SET, macro calls) read their
// operands straight from the node, and every other built-in form runs its
// handler as before.
#include "list_code.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ansi.h"
#include "console.h"
#include "eval.h"
#include "forms.h"
#include "integer_ops.h"
#include "interpreter_texts.h"

namespace {

/// A head that is a plain name: evaluated, it names a variable or itself.
bool isPlainName(const Expr& head) { return !head.IsList && !head.Integer && !isQuotedAtom(head.Atom); }

/// An operand read as integer, sorted once by what its node is. Inside a form
/// whose own level is below the limit, reading an atom can neither cross the
/// limit nor start an unwinding: only lists need the checks evalInt makes.
class IntOperand {
 public:
  explicit IntOperand(const Expr& node)
      : node_(node), kind_(kindOf(node)), integer_(node.Integer.value_or(0)), name_(variableNames.probeFor(node.Hash)) {}

  [[gnu::always_inline]] int64_t read(Env& env) const {
    if (kind_ == Kind::List) return stopExecution.load() != 0 ? 0 : listCodeOf(node_).runInt(env);
    if (kind_ == Kind::Name) return VariableNames::mayExist(name_) ? env.GetVar(node_.Atom, node_.Hash).first : 0;
    return integer_;  // 0 for a text
  }
  /// True when reading it may have begun an unwinding.
  bool mayUnwind() const { return kind_ == Kind::List; }

 private:
  enum class Kind : uint8_t { Integer, Text, Name, List };
  static Kind kindOf(const Expr& node) {
    if (node.IsList) return Kind::List;
    if (node.Integer) return Kind::Integer;
    return isQuotedAtom(node.Atom) ? Kind::Text : Kind::Name;
  }

  const Expr& node_;
  const Kind kind_;
  const int64_t integer_;
  const VariableNames::Probe name_;
};

/// The operands of a list from element `first` on.
std::vector<IntOperand> intOperands(const Expr& list, size_t first) {
  std::vector<IntOperand> operands;
  for (size_t k = first; k < list.List.size(); ++k) operands.emplace_back(*list.List[k]);
  return operands;
}

template <typename R>
R callMacro(const Macro& macro, const std::vector<IntOperand>& operands, Env& env);

/// Carries out the form named cmd that is no built-in form: a macro along
/// env's chain.
template <typename R>
R runMacro(std::string_view cmd, size_t hash, const std::vector<IntOperand>& operands, Env& env) {
  MacroUse macro;
  if (env.GetMacro(cmd, hash, macro)) return callMacro<R>(*macro, operands, env);
  cPrintf("%s%s%s%s\n", colour(196), texts::kUnknownSymbol, cmd, kReset);
  return R{};
}

/// A form whose head is evaluated into its name's text: a list, a quoted text,
/// an integer, or a plain name that is a variable.
template <typename R>
[[gnu::noinline]] R runComputedHead(const Expr& list, Env& env) {
  const std::string cmd = evalString(*list.List[0], env);
  // A halt or the nesting limit met while the head was read leaves no form name
  // to act on: the run is unwinding, and "<nil>" is no unknown symbol.
  if (unwinding()) return R{};
  const size_t hash = NameHash{}(cmd);
  if (const BuiltinForm* form = findForm(cmd, hash)) return form->run<R>(Form(list, env));
  return runMacro<R>(cmd, hash, intOperands(list, 1), env);
}

/// Calls a user-defined form: parameters bound from the operands in the
/// caller's scope, body evaluated in a fresh scope whose parent is the caller's.
/// The operands' values wait in arguments, room for at least their count.
template <typename R>
R callMacro(const Macro& macro, const std::vector<IntOperand>& operands, int64_t* arguments, size_t bound, Env& env) {
  // Operands are read before the call's scope exists: reading them may add
  // variables to the caller's scope, which must not gain any under a live call.
  for (size_t i = 0; i < bound; ++i) arguments[i] = operands[i].read(env);
  Env scope(env);
  // The caller holds the macro until the call returns, so its parameter names outlive the scope.
  for (size_t i = 0; i < bound; ++i) scope.bindParameter(macro.Args[i], macro.ArgHashes[i], arguments[i]);
  if (macro.Body.empty()) return R{};
  // Only the last body form's value is the call's: the others are read without making one.
  for (size_t i = 0; i + 1 < macro.Body.size(); ++i) evalInt(*macro.Body[i], scope);
  return evalAs<R>(*macro.Body.back(), scope);
}

/// A call with more operands than fit on the stack of callMacro.
template <typename R>
[[gnu::noinline]] R callMacroWithManyArguments(const Macro& macro, const std::vector<IntOperand>& operands, size_t bound,
                                               Env& env) {
  std::vector<int64_t> arguments(bound);
  return callMacro<R>(macro, operands, arguments.data(), bound, env);
}

/// Operands a call binds without the heap.
constexpr size_t kArgumentsOnStack = 8;

template <typename R>
R callMacro(const Macro& macro, const std::vector<IntOperand>& operands, Env& env) {
  const size_t bound = std::min(macro.Args.size(), operands.size());
  if (bound > kArgumentsOnStack) return callMacroWithManyArguments<R>(macro, operands, bound, env);
  int64_t arguments[kArgumentsOnStack];
  return callMacro<R>(macro, operands, arguments, bound, env);
}

/// Both readings of a list code from its one template, Derived::runAs<R>.
template <typename Derived>
class ListCodeWith : public ListCode {
 public:
  Value run(Env& env) const final { return static_cast<const Derived&>(*this).template runAs<Value>(env); }
  int64_t runInt(Env& env) const final { return static_cast<const Derived&>(*this).template runAs<int64_t>(env); }
};

/// An empty list: it counts its level and yields the empty value.
class EmptyListCode final : public ListCodeWith<EmptyListCode> {
 public:
  template <typename R>
  R runAs(Env&) const {
    NestingGuard guard;
    return R{};
  }
};

/// A list whose head is evaluated at every visit to find the form's name.
class ComputedHeadCode final : public ListCodeWith<ComputedHeadCode> {
 public:
  explicit ComputedHeadCode(const Expr& list) : list_(list) {}
  template <typename R>
  R runAs(Env& env) const {
    NestingGuard guard;
    return guard.allowed() ? runComputedHead<R>(list_, env) : R{};
  }

 private:
  const Expr& list_;
};

/// A list whose head is a plain name, which names the form Work carries out.
/// A variable of that name in reach, or a head whose own evaluation would cross
/// the nesting limit, send the visit the computed way instead, as the head is
/// then evaluated like any other.
template <typename Work>
class NamedFormCode final : public ListCodeWith<NamedFormCode<Work>> {
 public:
  NamedFormCode(const Expr& list, Work work)
      : list_(list), head_(*list.List[0]), headName_(variableNames.probeFor(head_.Hash)), work_(std::move(work)) {}
  template <typename R>
  R runAs(Env& env) const {
    LevelCount level;
    if (evalNesting.depth >= kMaxEvalDepth || evalNesting.exceeded) [[unlikely]]
      return atTheLimit<R>(env);
    if (headIsVariable(env)) [[unlikely]]
      return runComputedHead<R>(list_, env);
    return work_.template run<R>(list_, env);
  }

 private:
  template <typename R>
  [[gnu::noinline]] R atTheLimit(Env& env) const {
    noteCrossing();
    return evalNesting.exceeded ? R{} : runComputedHead<R>(list_, env);
  }
  bool headIsVariable(const Env& env) const {
    return VariableNames::mayExist(headName_) && env.GetVar(head_.Atom, head_.Hash).second;
  }

  const Expr& list_;
  const Expr& head_;
  const VariableNames::Probe headName_;
  const Work work_;
};

/// A built-in form run by its handler.
struct BuiltinWork {
  const BuiltinForm& form;
  template <typename R>
  R run(const Expr& list, Env& env) const {
    return form.run<R>(Form(list, env));
  }
};

/// A call of a macro looked up along the scope chain at each visit.
struct MacroWork {
  std::vector<IntOperand> operands;
  template <typename R>
  R run(const Expr& list, Env& env) const {
    const Expr& head = *list.List[0];
    return runMacro<R>(head.Atom, head.Hash, operands, env);
  }
};

/// A form that reads operands 1 and 2 as integers, left to right, and combines
/// them; the list has both.
template <int64_t (*Op)(int64_t, int64_t)>
struct BinaryWork {
  IntOperand left;
  IntOperand right;
  template <typename R>
  R run(const Expr&, Env& env) const {
    const int64_t a = left.read(env);
    if (left.mayUnwind() && unwinding()) return R{};
    const int64_t b = right.read(env);
    if (right.mayUnwind() && unwinding()) return R{};
    return R(Op(a, b));
  }
};

/// IF: the condition read as integer picks operand 2 or 3, whose value (in the
/// reading the caller asks for) is the form's; a missing branch yields nothing.
struct IfWork {
  IntOperand condition;
  const Expr* whenTrue;
  const Expr* whenFalse;
  template <typename R>
  R run(const Expr&, Env& env) const {
    const int64_t c = condition.read(env);
    if (condition.mayUnwind() && unwinding()) return R{};
    const Expr* branch = c != 0 ? whenTrue : whenFalse;
    if (!branch) return R{};
    R value = evalAs<R>(*branch, env);
    if (unwinding()) return R{};
    return value;
  }
};

/// SET with its target and value.
struct SetWork {
  const Expr& target;
  IntOperand valueOperand;
  size_t hash;  // a list as target names the empty name
  template <typename R>
  R run(const Expr&, Env& env) const {
    const int64_t value = valueOperand.read(env);
    if (valueOperand.mayUnwind() && unwinding()) return R{};
    env.setVar(target.Atom, hash, value);
    return R(value);
  }
};

template <typename Work>
std::unique_ptr<ListCode> named(const Expr& list, Work work) {
  return std::make_unique<NamedFormCode<Work>>(list, std::move(work));
}

template <int64_t (*Op)(int64_t, int64_t)>
std::unique_ptr<ListCode> binary(const Expr& list) {
  return named(list, BinaryWork<Op>{IntOperand(*list.List[1]), IntOperand(*list.List[2])});
}

/// The code of a two-operand integer form, or null for any other form.
std::unique_ptr<ListCode> compileBinary(const Expr& list, std::string_view name) {
  using namespace integer_ops;
  if (name == "+") return binary<wrapAdd>(list);
  if (name == "-") return binary<wrapSub>(list);
  if (name == "*") return binary<wrapMul>(list);
  if (name == "==") return binary<equal>(list);
  if (name == "!=") return binary<notEqual>(list);
  if (name == ">") return binary<greater>(list);
  if (name == "<") return binary<less>(list);
  if (name == "<=") return binary<lessEqual>(list);
  if (name == ">=") return binary<greaterEqual>(list);
  if (name == "MIN") return binary<smaller>(list);
  if (name == "MAX") return binary<larger>(list);
  return nullptr;
}

std::unique_ptr<ListCode> compile(const Expr& list) {
  if (list.List.empty()) return std::make_unique<EmptyListCode>();
  const Expr& head = *list.List[0];
  if (!isPlainName(head)) return std::make_unique<ComputedHeadCode>(list);
  const BuiltinForm* form = findForm(head.Atom, head.Hash);
  if (!form) return named(list, MacroWork{intOperands(list, 1)});
  const size_t operands = list.List.size() - 1;
  if (operands >= 2) {
    if (auto code = compileBinary(list, form->name)) return code;
  }
  if (form->name == "IF" && operands >= 1) {
    const Expr* whenTrue = operands >= 2 ? list.List[2].get() : nullptr;
    const Expr* whenFalse = operands >= 3 ? list.List[3].get() : nullptr;
    return named(list, IfWork{IntOperand(*list.List[1]), whenTrue, whenFalse});
  }
  if (form->name == "SET" && operands >= 2) {
    const Expr& target = *list.List[1];
    return named(list, SetWork{target, IntOperand(*list.List[2]), target.IsList ? NameHash{}("") : target.Hash});
  }
  return named(list, BuiltinWork{*form});
}

}  // namespace

const ListCode& compileListCode(const Expr& list) {
  std::unique_ptr<ListCode> code = compile(list);
  const NodeNote* kept = nullptr;
  if (list.Note.compare_exchange_strong(kept, code.get(), std::memory_order_acq_rel, std::memory_order_acquire))
    return *code.release();
  return static_cast<const ListCode&>(*kept);
}
