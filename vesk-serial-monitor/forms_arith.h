// Forms that compute a value on the host: arithmetic with 64-bit wrapping,
// comparison, logic, rescaling, clamping, RANDOM, MILLIS and sensor-tuple items.
#pragma once

#include "forms.h"

Value formAdd(const Form& f);  // +
Value formSubtract(const Form& f);  // -
Value formMultiply(const Form& f);  // *
Value formDivide(const Form& f);  // /
Value formRemainder(const Form& f);  // % and MOD
Value formEqual(const Form& f);  // ==
Value formNotEqual(const Form& f);  // !=
Value formGreater(const Form& f);  // >
Value formLess(const Form& f);  // <
Value formLessEqual(const Form& f);  // <=
Value formGreaterEqual(const Form& f);  // >=
Value formAnd(const Form& f);  // AND
Value formOr(const Form& f);  // OR
Value formNot(const Form& f);  // NOT
Value formMin(const Form& f);  // MIN
Value formMax(const Form& f);  // MAX
Value formAbs(const Form& f);  // ABS
Value formMap(const Form& f);  // MAP
Value formConstrain(const Form& f);  // CONSTRAIN
Value formRandom(const Form& f);  // RANDOM
Value formMillis(const Form& f);  // MILLIS
Value formFirst(const Form& f);  // FIRST
Value formSecond(const Form& f);  // SECOND

/// Item `index` (0 for FIRST, 1 for SECOND) of a sensor tuple: an atom read as
/// integer in env like an operand; 0 for an item that is a list (node text is
/// never run), a value that is no tuple, or a tuple too short.
int64_t sensorTupleItem(const Value& value, size_t index, const EnvPtr& env);
