// Interpreter values and the one place that says how each kind reads as an
// integer and as text.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "reader.h"

/// A sensor tuple read from a node reply: the parsed list whose items are its elements.
struct SensorTuple {
  ExprPtr list;
};

/// One interpreter value: empty, a signed 64-bit integer, a text or a sensor tuple.
struct Value {
  std::variant<std::monostate, int64_t, std::string, SensorTuple> v;

  Value() = default;
  Value(int64_t i) : v(i) {}
  Value(std::string s) : v(std::move(s)) {}
  Value(SensorTuple t) : v(std::move(t)) {}

  bool isEmpty() const { return std::holds_alternative<std::monostate>(v); }
  const int64_t* integer() const { return std::get_if<int64_t>(&v); }
  const std::string* text() const { return std::get_if<std::string>(&v); }
  const SensorTuple* tuple() const { return std::get_if<SensorTuple>(&v); }
};

/// Integer reading: the integer, 0 for every other kind.
int64_t intOf(const Value& value);
/// Text form: decimal integer, the text unchanged, "<nil>" for the empty value,
/// a structure dump for a sensor tuple.
std::string textOf(const Value& value);
