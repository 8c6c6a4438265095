// How the translation names things: a form by its head atom in any letter case,
// and a script symbol by the C identifier the sketch uses for it.
#pragma once

#include <string>
#include <string_view>

#include "reader.h"

/// s with every character mapped by the Unicode simple upper-case mapping; a
/// byte that is not valid UTF-8 counts as one character and stays as it is.
std::string upperCase(std::string_view s);

/// True when n is a list whose head atom equals name under simple case folding.
bool isCall(const Expr* n, std::string_view name);
inline bool isCall(const ExprPtr& n, std::string_view name) { return isCall(n.get(), name); }

/// The head atom of a call, upper-cased; empty for anything that is not a call.
std::string callName(const Expr* n);
inline std::string callName(const ExprPtr& n) { return callName(n.get()); }

/// The C identifier of a script symbol: upper-cased, letters and digits kept,
/// every other character written as "_" except a first one, which is dropped.
std::string cIdent(std::string_view s);
