// What the interpreter gives as the value of a form that the sketch writes as a
// statement, in a place where the sketch gives 0 for it.
#pragma once

#include <optional>
#include <string_view>

#include "reader.h"

/// What the interpreter's value of the statement f is, when it may be more than
/// the empty value that the sketch's 0 stands for: FOR gives the value of its
/// last body form, AWAIT 1 when its condition held. nullopt otherwise.
std::optional<std::string_view> valueLostAsStatement(const Expr& f);
