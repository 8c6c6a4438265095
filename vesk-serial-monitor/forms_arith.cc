// Arithmetic, comparison and value forms; the integer operations themselves
// are in integer_ops.h.
#include "forms_arith.h"

#include <chrono>

#include "eval.h"
#include "integer_ops.h"
#include "state.h"

namespace {

using namespace integer_ops;

// MILLIS reports the wall clock in milliseconds reduced by this, 2^31 − 1, which keeps its result
// below that bound.
constexpr int64_t kMillisModulus = 2147483647;

/// Division-like forms read the divisor first and skip the dividend when it is 0.
template <typename Op>
IntegerResult divisorFirst(const Form& f, Op op) {
  // The divisor, operand 2, is evaluated before the dividend; a zero divisor yields 0 without
  // evaluating operand 1 at all, so (/ (LOG x) 0) logs nothing and the division operation never
  // sees a zero divisor.
  auto b = f.integer(2);
  if (!b) return {};
  if (*b == 0) return int64_t{0};
  auto a = f.integer(1);
  if (!a) return {};
  return op(*a, *b);
}

IntegerResult tupleItem(const Form& f, size_t index) {
  // Unlike the other forms, a missing or cut-short operand gives 0 rather than the empty value, so
  // (FIRST) yields 0.
  auto value = f.expression(1);
  if (!value) return int64_t{0};
  return sensorTupleItem(*value, index, f.env());
}

}  // namespace

int64_t sensorTupleItem(const Value& value, size_t index, Env& env) {
  const SensorTuple* tuple = value.tuple();
  // Each failed check gives 0: a value that is no tuple, a tuple without a list node, or a list of
  // index items or fewer, so "(7)" has one item and index 1 gives 0.
  if (!tuple || !tuple->list || !tuple->list->IsList || tuple->list->List.size() <= index) return 0;
  // The tuple is text from the node: an atom is read as an operand would be
  // (a number, or a variable's value), but a list is data, never run.
  const Expr& item = *tuple->list->List[index];
  if (item.IsList) return 0;
  return evalInt(item, env);
}

IntegerResult formBinary(const Form& f, BinaryOperation operation) {
  // Operand 1 is evaluated before operand 2, so their side effects happen left to right; a gap in
  // the first stops the form before the second is evaluated.
  auto a = f.integer(1);
  if (!a) return {};
  auto b = f.integer(2);
  if (!b) return {};
  return operation(*a, *b);
}

IntegerResult formDivide(const Form& f) { return divisorFirst(f, wrapDiv); }
IntegerResult formRemainder(const Form& f) { return divisorFirst(f, wrapRem); }


IntegerResult formAnd(const Form& f) {
  auto a = f.integer(1);
  if (!a) return {};
  // A zero first operand decides the result, so operand 2 is never evaluated: (AND 0 (LOG x)) logs
  // nothing, and (AND 0) yields 0 without a second operand.
  if (*a == 0) return int64_t{0};
  auto b = f.integer(2);
  if (!b) return {};
  return truth(*b != 0);
}

IntegerResult formOr(const Form& f) {
  auto a = f.integer(1);
  if (!a) return {};
  // A nonzero first operand decides: operand 2 is not evaluated, so (OR 1) yields 1.
  if (*a != 0) return int64_t{1};
  auto b = f.integer(2);
  if (!b) return {};
  return truth(*b != 0);
}

IntegerResult formNot(const Form& f) {
  auto a = f.integer(1);
  if (!a) return {};
  return truth(*a == 0);
}

IntegerResult formAbs(const Form& f) {
  auto a = f.integer(1);
  if (!a) return {};
  // Negating through wrapSub keeps the most negative integer as it is, since 0 − (−2^63) wraps
  // back to −2^63.
  return *a < 0 ? wrapSub(0, *a) : *a;
}

IntegerResult formMap(const Form& f) {
  int64_t v[5];
  for (size_t k = 1; k <= 5; ++k) {
    auto operand = f.integer(k);
    if (!operand) return {};
    v[k - 1] = *operand;
  }
  const auto [value, inMin, inMax, outMin, outMax] = v;
  // Equal input bounds would leave nothing to divide by, so the form yields 0 rather than outMin,
  // before any arithmetic.
  if (inMin == inMax) return int64_t{0};
  // Multiplies before dividing, the quotient truncating toward zero: (MAP 512 0 1023 0 255) gives
  // 512 · 255 = 130560, / 1023 = 127, + 0 = 127.
  int64_t scaled = wrapMul(wrapSub(value, inMin), wrapSub(outMax, outMin));
  return wrapAdd(outMin, wrapDiv(scaled, wrapSub(inMax, inMin)));
}

IntegerResult formConstrain(const Form& f) {
  auto value = f.integer(1);
  if (!value) return {};
  auto low = f.integer(2);
  if (!low) return {};
  auto high = f.integer(3);
  if (!high) return {};
  // The low bound is tested first, so with low above high a value below low gets low and one above
  // both gets high: (CONSTRAIN 7 10 5) gives 10, (CONSTRAIN 12 10 5) gives 5.
  if (*low > *value) return *low;
  if (*high < *value) return *high;
  return *value;
}

IntegerResult formRandom(const Form& f) {
  auto low = f.integer(1);
  if (!low) return {};
  auto high = f.integer(2);
  if (!high) return {};
  // The count of values in the range, with wrapping: a reversed range, or one too wide for
  // int64_t, ends at 0 or below and yields 0; (RANDOM -1 MAX) gives MAX + 1, which wraps to MIN,
  // then + 1, negative.
  int64_t count = wrapAdd(wrapSub(*high, *low), 1);
  if (count <= 0) return int64_t{0};
  return wrapAdd(*low, static_cast<int64_t>(randomSource.below(static_cast<uint64_t>(count))));
}

IntegerResult formMillis(const Form&) {
  auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
  // The remainder of the millisecond count since the epoch.
  return ms % kMillisModulus;
}

IntegerResult formFirst(const Form& f) { return tupleItem(f, 0); }
IntegerResult formSecond(const Form& f) { return tupleItem(f, 1); }
