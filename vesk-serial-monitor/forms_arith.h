// Forms that compute a value on the host: arithmetic with 64-bit wrapping,
// comparison, logic, rescaling, clamping, RANDOM, MILLIS and sensor-tuple items.
#pragma once

#include "forms.h"

// Each yields an integer, or none (the empty value) when an operand it needs is
// missing; the form table makes both readings of that.

/// The forms +, -, *, ==, !=, >, <, <=, >=, MIN and MAX: operands 1 and 2 read
/// as integers, left to right, and combined by operation (integer_ops.h).
IntegerResult formBinary(const Form& f, BinaryOperation operation);
IntegerResult formDivide(const Form& f);  // /
IntegerResult formRemainder(const Form& f);  // % and MOD
IntegerResult formAnd(const Form& f);  // AND
IntegerResult formOr(const Form& f);  // OR
IntegerResult formNot(const Form& f);  // NOT
IntegerResult formAbs(const Form& f);  // ABS
IntegerResult formMap(const Form& f);  // MAP
IntegerResult formConstrain(const Form& f);  // CONSTRAIN
IntegerResult formRandom(const Form& f);  // RANDOM
IntegerResult formMillis(const Form& f);  // MILLIS
IntegerResult formFirst(const Form& f);  // FIRST
IntegerResult formSecond(const Form& f);  // SECOND

/// Item `index` (0 for FIRST, 1 for SECOND) of a sensor tuple: an atom read as
/// integer in env like an operand; 0 for an item that is a list (node text is
/// never run), a value that is no tuple, or a tuple too short.
int64_t sensorTupleItem(const Value& value, size_t index, Env& env);
