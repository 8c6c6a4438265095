// The language-core forms.
#include "forms_core.h"

#include <vector>

#include "ansi.h"
#include "console.h"
#include "eval.h"
#include "interpreter_texts.h"
#include "script_run.h"
#include "state.h"

namespace {

/// The atom texts of a list operand's elements; none for an atom.
std::vector<std::string> namesIn(const Expr& list) {
  std::vector<std::string> names;
  for (const ExprPtr& item : list.List) names.push_back(item->Atom);
  return names;
}

/// Runs one pass over the body forms from operand `first` on, keeping the value
/// of each in `last`, read as R (a loop whose value nobody reads keeps integer
/// readings, which make no value). False when the loop must end (BREAK, or a
/// halt where the loop ends on it).
template <typename R>
bool runLoopPass(const Form& f, size_t first, R& last, bool endOnHalt) {
  clearLoopControl();
  const size_t count = f.operandCount();
  for (size_t k = first; k <= count; ++k) {
    auto value = f.read<R>(k);
    if (!value) return false;
    last = std::move(*value);
    LoopControl control = takeLoopControl();
    if (control == LoopControl::Break) return false;
    if (control == LoopControl::Continue) return true;
    if (endOnHalt && runHalted()) return false;
  }
  return true;
}

/// INCLUDE's message for a file it did not run: refused files say why.
std::string libraryFailure(ScriptFileFault fault) {
  switch (fault) {
    case ScriptFileFault::NotRegularFile:
      return texts::kLibraryNotRegular;
    case ScriptFileFault::TooLarge:
      return fmt::sprintf(texts::kLibraryTooLarge, kMaxScriptFileBytes);
    case ScriptFileFault::TooMuchTextInUse:
      return fmt::sprintf(texts::kLibraryTooMuchInUse, kMaxScriptTextInUse);
    case ScriptFileFault::CannotRead:
      break;
  }
  return texts::kLibraryFailed;
}

void printInformation(const std::string& line) { cPrintf("%s%s\n%s", colour(28), line, kReset); }

}  // namespace

Value formDefun(const Form& f) {
  auto name = f.name(1);
  if (!name || !f.has(2)) return {};
  std::vector<ExprPtr> body;
  for (size_t k = 3; k <= f.operandCount(); ++k) body.push_back(f.operandPtr(k));
  Macro macro(namesIn(f.operand(2)), std::move(body));
  f.env().setMacro(*name, std::move(macro));
  printInformation(fmt::sprintf(texts::kBoundMacro, *name));
  return {};
}

IntegerResult formSet(const Form& f) {
  if (!f.has(1)) return {};
  auto value = f.integer(2);
  if (!value) return {};
  const Expr& target = f.operand(1);
  f.env().setVar(target.Atom, nameHashOf(target), *value);
  return *value;
}

Value formStruct(const Form& f) {
  auto name = f.name(1);
  if (!name || !f.has(2)) return {};
  f.env().setStruct(*name, namesIn(f.operand(2)));
  printInformation(fmt::sprintf(texts::kDefinedStruct, *name));
  return {};
}

Value formNew(const Form& f) {
  auto instance = f.name(1);
  if (!instance) return {};
  auto structName = f.name(2);
  if (!structName) return {};
  auto fields = f.env().ownStruct(*structName);
  if (!fields) return {};
  for (size_t i = 0; i < fields->size() && f.has(i + 3); ++i) {
    auto value = f.integer(i + 3);
    if (!value) return {};
    f.env().setOwnVar(*instance + "." + (*fields)[i], *value);
  }
  printInformation(fmt::sprintf(texts::kInstantiated, *structName, *instance));
  return {};
}

template <typename R>
R formDo(const Form& f) {
  const size_t count = f.operandCount();
  for (size_t k = 1; k < count && !runHalted(); ++k) {
    // Only the last operand's value is kept: the others are read without making one.
    if (!f.integer(k)) return R{};
  }
  if (count == 0 || runHalted()) return R{};
  return f.read<R>(count).value_or(R{});
}

template <typename R>
R formIf(const Form& f) {
  auto condition = f.integer(1);
  if (!condition) return R{};
  return f.read<R>(*condition != 0 ? 2 : 3).value_or(R{});
}

Value formWhile(const Form& f) {
  int64_t ignored = 0;
  for (;;) {
    auto condition = f.integer(1);
    if (!condition || *condition == 0 || runHalted()) return {};
    if (!runLoopPass(f, 2, ignored, false)) return {};
  }
}

template <typename R>
R formCond(const Form& f) {
  for (size_t k = 1; k <= f.operandCount(); ++k) {
    const Expr& clause = f.operand(k);
    if (!clause.IsList || clause.List.size() < 2) continue;
    if (evalInt(*clause.List[0], f.env()) != 0) return evalAs<R>(*clause.List[1], f.env());
  }
  return R{};
}

template Value formDo<Value>(const Form&);
template int64_t formDo<int64_t>(const Form&);
template Value formIf<Value>(const Form&);
template int64_t formIf<int64_t>(const Form&);
template Value formCond<Value>(const Form&);
template int64_t formCond<int64_t>(const Form&);

template <typename R>
R formFor(const Form& f) {
  if (f.operandCount() < 3) return {};
  const std::string_view variable = f.operand(1).Atom;
  const size_t hash = nameHashOf(f.operand(1));
  auto from = f.integer(2);
  if (!from) return {};
  auto to = f.integer(3);
  if (!to) return {};
  R last{};
  Env::OwnVarPlace counter;
  // The counter is the loop's own: a SET of the variable does not change the
  // passes. The halt check keeps a loop without body forms from outliving a halt.
  for (int64_t i = *from; i < *to && !runHalted(); ++i) {
    f.env().setOwnVar(variable, hash, i, counter);
    if (!runLoopPass(f, 4, last, true)) break;
  }
  return last;
}

template Value formFor<Value>(const Form&);
template int64_t formFor<int64_t>(const Form&);

Value formBreak(const Form&) {
  thisRun.breakLoop = true;
  return {};
}

Value formContinue(const Form&) {
  thisRun.continueLoop = true;
  return {};
}

Value formExit(const Form&) {
  stopExecution.raise();
  cPrintf("%s%s%s\n", colour(196), texts::kExitHalt, kReset);
  return {};
}

Value formLog(const Form& f) {
  std::string line;
  for (size_t k = 1; k <= f.operandCount(); ++k) {
    auto item = f.text(k);
    if (!item) return {};
    line += *item + " ";
  }
  cPrintf("%s%s%s%s\n", colour(46), texts::kLogTag, line, kReset);
  return {};
}

Value formInclude(const Form& f) {
  auto path = f.text(1);
  if (!path) return {};
  cPrintf("%s%s\n%s", colour(201), fmt::sprintf(texts::kInjecting, *path), kReset);
  // Included files always run in the global scope, whatever scope INCLUDE is in.
  if (std::optional<ScriptFileFault> fault = runScriptFile(*path)) {
    cPrintf("%s%s%s\n", colour(196), libraryFailure(*fault), kReset);
    return int64_t{0};
  }
  return int64_t{1};
}
