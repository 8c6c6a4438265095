// Compiled list nodes: the form a head names is found once, the usual forms of
// loops and calls (arithmetic, comparison, IF, SET, macro calls) read their
// operands straight from the node, and every other built-in form runs its
// handler as before.
#include "list_code.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ansi.h"
#include "console.h"
#include "eval.h"
#include "forms.h"
#include "integer_ops.h"
#include "interned_names.h"
#include "interpreter_texts.h"

namespace {

/// A head that is a plain name: evaluated, it names a variable or itself.
bool isPlainName(const Expr& head) { return !head.IsList && !head.Integer && !isQuotedAtom(head.Atom); }

/// The two-operand integer operation of a list with a plain-name head and at
/// least two operands, whose operands 1 and 2 are atoms; null for any other node.
BinaryOperation atomPairOperation(const Expr& node) {
  if (!node.IsList || node.List.size() < 3 || !isPlainName(*node.List[0])) return nullptr;
  if (node.List[1]->IsList || node.List[2]->IsList) return nullptr;
  const BuiltinForm* form = findForm(node.List[0]->Atom, node.List[0]->Hash);
  return form ? form->binaryOperation : nullptr;
}

/// An atom read as integer: its number, 0 for a quoted text, a name's variable
/// (0 when none is in reach). Inside a form whose own level is below the
/// limit, reading an atom can neither cross the limit nor start an unwinding.
class AtomOperand {
 public:
  explicit AtomOperand(const Expr& atom)
      : atom_(atom), isName_(isPlainName(atom)), integer_(atom.Integer.value_or(0)),
        nameBit_(variableNames.probeFor(atom.Hash)), keptName_(isName_ ? internedNames.intern(atom.Atom) : nullptr),
        name_(keptName_ ? std::string_view(keptName_, atom.Atom.size()) : atom.Atom) {}

  [[gnu::always_inline]] int64_t read(Env& env) const {
    if (!isName_) return integer_;  // 0 for a text
    // Inside a macro body a name is mostly a parameter of the running call,
    // found in the innermost scope at the place it had last time, and by the
    // very text that its binding kept.
    if (const int64_t* value = env.ownVarAt(place_.get(), name_, atom_.Hash)) return *value;
    // Else mostly a caller's parameter or a global, whose place the call
    // scope has kept since its first read of it.
    int64_t value;
    if (env.keptOuterVar(keptName_, atom_.Hash, value)) return value;
    if (!VariableNameFilter::mayExist(nameBit_)) return 0;
    if (env.isShared()) return env.GetVar(atom_.Atom, atom_.Hash).first;
    return readAlongChain(env);
  }

 private:
  /// Where the name was last found in the innermost scope's own table: only a
  /// hint, checked at every use, so threads may overwrite each other's.
  class PlaceHint {
   public:
    PlaceHint() = default;
    PlaceHint(const PlaceHint& other) : k_(other.get()) {}
    size_t get() const { return k_.load(std::memory_order_relaxed); }
    void set(size_t k) { k_.store(uint8_t(k), std::memory_order_relaxed); }

   private:
    std::atomic<uint8_t> k_{0};
  };

  /// The name looked up from a call scope, learning its place in the scope's
  /// own table, or having the scope keep its place outside.
  [[gnu::noinline]] int64_t readAlongChain(Env& env) const {
    const Env::VarLookup found = env.lookUpVarKeepingPlace(atom_.Atom, keptName_, atom_.Hash);
    if (found.ownIndex) place_.set(*found.ownIndex);
    return found.value;
  }

  const Expr& atom_;
  const bool isName_;
  const int64_t integer_;
  const VariableNameFilter::Probe nameBit_;
  /// The name's text in InternedNames; null where it is not kept.
  const char* const keptName_;
  /// The name, as kept in InternedNames where it is.
  const std::string_view name_;
  mutable PlaceHint place_;
};

/// An operand's integer reading, whatever the operand is (not only integer
/// atoms), sorted once by what its node is: an atom; a two-operand integer
/// form of two atoms such as (- n 1), run right here while its head is no
/// variable's name and its level stays below the limit; or any other list, run
/// by its code with evalInt's checks.
class IntegerReading {
 public:
  explicit IntegerReading(const Expr& node)
      : node_(node), operation_(atomPairOperation(node)), kind_(kindOf(node, operation_)),
        first_(operation_ ? *node.List[1] : node), second_(operation_ ? *node.List[2] : node),
        head_(variableNames.probeFor(operation_ ? node.List[0]->Hash : 0)) {}

  [[gnu::always_inline]] int64_t read(Env& env) const {
    if (kind_ == Kind::Atom) return first_.read(env);
    if (runHalted()) return 0;
    if (kind_ == Kind::Pair) return readPair(env);
    return listCodeOf(node_).runInt(env);
  }
  /// True when reading it may have begun an unwinding.
  bool mayUnwind() const { return kind_ != Kind::Atom; }
  const Expr& node() const { return node_; }

 private:
  enum class Kind : uint8_t { Atom, Pair, List };
  static Kind kindOf(const Expr& node, BinaryOperation pairOperation) {
    if (!node.IsList) return Kind::Atom;
    return pairOperation ? Kind::Pair : Kind::List;
  }

  /// The pair's own level is counted as its code would count it; the rare
  /// visits that code treats specially (the limit near, a head that may name a
  /// variable) are left to it.
  [[gnu::always_inline]] int64_t readPair(Env& env) const {
    if (evalNesting.depth + 1 >= kMaxEvalDepth || evalNesting.exceeded || VariableNameFilter::mayExist(head_))
        [[unlikely]]
      return listCodeOf(node_).runInt(env);
    LevelCount level;
    const int64_t a = first_.read(env);
    return operation_(a, second_.read(env));
  }

  const Expr& node_;
  const BinaryOperation operation_;  // a pair's
  const Kind kind_;
  const AtomOperand first_;   // the atom itself, or a pair's operand 1
  const AtomOperand second_;  // a pair's operand 2
  const VariableNameFilter::Probe head_;  // a pair's
};

/// The operands of a list from element `first` on.
std::vector<IntegerReading> integerReadings(const Expr& list, size_t first) {
  std::vector<IntegerReading> operands;
  for (size_t k = first; k < list.List.size(); ++k) operands.emplace_back(*list.List[k]);
  return operands;
}

template <typename R>
R callMacro(const Macro& macro, std::span<const IntegerReading> operands, Env& env);

/// Carries out the form named cmd that is no built-in form: a macro along
/// env's chain.
template <typename R>
[[gnu::always_inline]] inline R runMacro(std::string_view cmd, size_t hash, std::span<const IntegerReading> operands,
                                        Env& env) {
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
  return runMacro<R>(cmd, hash, integerReadings(list, 1), env);
}

/// Calls a user-defined form: parameters bound from the operands in the
/// caller's scope, body evaluated in a fresh scope whose parent is the caller's.
/// The operands' values wait in arguments, room for at least their count.
template <typename R>
R callMacro(const Macro& macro, std::span<const IntegerReading> operands, int64_t* arguments, size_t bound, Env& env) {
  // Operands are read before the call's scope exists: reading them may add
  // variables to the caller's scope, which must not gain any under a live call.
  for (size_t i = 0; i < bound; ++i) arguments[i] = operands[i].read(env);
  Env scope(env);
  // The caller holds the macro until the call returns, so its parameter names outlive the scope.
  scope.bindParameters(macro, arguments, bound);
  if (macro.Body.empty()) return R{};
  // Only the last body form's value is the call's: the others are read without making one.
  for (size_t i = 0; i + 1 < macro.Body.size(); ++i) evalInt(*macro.Body[i], scope);
  return evalAs<R>(*macro.Body.back(), scope);
}

/// A call with more operands than fit on the stack of callMacro.
template <typename R>
[[gnu::noinline]] R callMacroWithManyArguments(const Macro& macro, std::span<const IntegerReading> operands,
                                               size_t bound, Env& env) {
  std::vector<int64_t> arguments(bound);
  return callMacro<R>(macro, operands, arguments.data(), bound, env);
}

/// Operands a call binds without the heap.
constexpr size_t kArgumentsOnStack = 8;

template <typename R>
R callMacro(const Macro& macro, std::span<const IntegerReading> operands, Env& env) {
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
    return VariableNameFilter::mayExist(headName_) && env.GetVar(head_.Atom, head_.Hash).second;
  }

  const Expr& list_;
  const Expr& head_;
  const VariableNameFilter::Probe headName_;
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
  MacroWork(const Expr& list)
      : operands(integerReadings(list, 1)), name(internedNames.keep(list.List[0]->Atom)), hash(list.List[0]->Hash) {}
  template <typename R>
  R run(const Expr&, Env& env) const {
    return runMacro<R>(name, hash, operands, env);
  }

  std::vector<IntegerReading> operands;
  /// The macro's name as kept in InternedNames, where it is, so that the lookup
  /// finds it by place.
  std::string_view name;
  size_t hash;
};

/// A form that reads operands 1 and 2 as integers, left to right, and combines
/// them; the list has both. Known, where given, is the operation: one of the
/// usual ones, applied in place instead of called through its pointer.
template <BinaryOperation... Known>
struct BinaryWork {
  static_assert(sizeof...(Known) <= 1);
  IntegerReading left;
  IntegerReading right;
  BinaryOperation operation;
  template <typename R>
  R run(const Expr&, Env& env) const {
    const int64_t a = left.read(env);
    if (left.mayUnwind() && unwinding()) return R{};
    const int64_t b = right.read(env);
    if (right.mayUnwind() && unwinding()) return R{};
    if constexpr (sizeof...(Known) == 1)
      return R((Known(a, b), ...));
    else
      return R(operation(a, b));
  }
};

/// IF: the condition read as integer picks operand 2 or 3, whose value (in the
/// reading the caller asks for) is the form's; a missing branch yields nothing.
struct IfWork {
  IntegerReading condition;
  /// The branch when false [0] and when true [1]; none when missing.
  std::optional<IntegerReading> branches[2];

  IfWork(const Expr& conditionNode, const Expr* whenTrue, const Expr* whenFalse) : condition(conditionNode) {
    if (whenFalse) branches[0].emplace(*whenFalse);
    if (whenTrue) branches[1].emplace(*whenTrue);
  }
  template <typename R>
  R run(const Expr&, Env& env) const {
    const int64_t c = condition.read(env);
    if (condition.mayUnwind() && unwinding()) return R{};
    const int k = c != 0;
    if (!branches[k]) return R{};
    R value = readBranch<R>(k, env);
    if (unwinding()) return R{};
    return value;
  }
  template <typename R>
  R readBranch(int k, Env& env) const {
    if constexpr (std::is_same_v<R, int64_t>)
      return branches[k]->read(env);
    else
      return eval(branches[k]->node(), env);
  }
};

/// SET with its target and value.
struct SetWork {
  const Expr& target;
  IntegerReading valueOperand;
  size_t hash;  // nameHashOf(target)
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

/// The code of a two-operand integer form, with its operation built in where
/// it is one of Known.
template <BinaryOperation... Known>
std::unique_ptr<ListCode> binaryCode(const Expr& list, BinaryOperation operation) {
  std::unique_ptr<ListCode> code;
  auto work = [&]<BinaryOperation... Op>() {
    return BinaryWork<Op...>{IntegerReading(*list.List[1]), IntegerReading(*list.List[2]), operation};
  };
  ((operation == Known && (code = named(list, work.template operator()<Known>()), true)) || ...);
  return code ? std::move(code) : named(list, work.template operator()<>());
}

std::unique_ptr<ListCode> compile(const Expr& list) {
  if (list.List.empty()) return std::make_unique<EmptyListCode>();
  const Expr& head = *list.List[0];
  if (!isPlainName(head)) return std::make_unique<ComputedHeadCode>(list);
  const BuiltinForm* form = findForm(head.Atom, head.Hash);
  if (!form) return named(list, MacroWork(list));
  const size_t operands = list.List.size() - 1;
  if (form->binaryOperation && operands >= 2) {
    using namespace integer_ops;
    return binaryCode<wrapAdd, wrapSub, wrapMul, equal, notEqual, less, greater, lessEqual, greaterEqual>(
        list, form->binaryOperation);
  }
  if (form->name == "IF" && operands >= 1) {
    const Expr* whenTrue = operands >= 2 ? list.List[2].get() : nullptr;
    const Expr* whenFalse = operands >= 3 ? list.List[3].get() : nullptr;
    return named(list, IfWork(*list.List[1], whenTrue, whenFalse));
  }
  if (form->name == "SET" && operands >= 2) {
    const Expr& target = *list.List[1];
    return named(list, SetWork{target, IntegerReading(*list.List[2]), nameHashOf(target)});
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
