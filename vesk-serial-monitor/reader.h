// The KESH LISP reader: tokenize cuts text into tokens, parse builds node trees.
// Shared by kesh-orchestrator (interpreter, sensor tuples) and kesh-cli (translation).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Expr;

/// Something an evaluator attaches to a node (Expr::Note).
struct NodeNote {
  virtual ~NodeNote() = default;
};
/// Nodes are shared: a tree holds its children, and a macro defined by DEFUN
/// holds its body nodes beyond the run that parsed them.
using ExprPtr = std::shared_ptr<const Expr>;

/// One node of a parsed script: a list of child nodes, or an atom with its token
/// text exactly as it stood (a quoted string keeps its double quotes).
struct Expr {
  bool IsList = false;
  std::vector<ExprPtr> List;
  std::string Atom;
  /// The atom's integer reading when its text spells one (see integerAtom);
  /// worked out once by parse, since evaluation asks for it at every visit.
  std::optional<int64_t> Integer;
  /// NameHash of Atom, worked out once by parse: atoms are looked up as
  /// variable and form names at every visit.
  size_t Hash = 0;
  /// What an evaluator keeps on the node after its first visit (the
  /// interpreter's compiled list code); null until then, freed with the node.
  /// The reader leaves it alone.
  mutable std::atomic<const NodeNote*> Note{nullptr};

  Expr() = default;
  Expr(const Expr&) = delete;
  Expr& operator=(const Expr&) = delete;
  /// Frees deep trees without recursing once per nesting level.
  ~Expr();
};

/// The integer an atom spells: an optional "+" or "-" and decimal digits,
/// within the signed 64-bit range; none for any other text.
std::optional<int64_t> integerAtom(std::string_view atom);

/// A token list, consumed from its front by parse.
using Tokens = std::deque<std::string>;

/// Cuts code into tokens: "(" and ")" alone, white space separating, double
/// quotes toggling a quoted run that keeps spaces and parentheses.
/// Invalid UTF-8 bytes become U+FFFD. Never fails.
Tokens tokenize(std::string_view code);

/// Removes the tokens of one node from the front of tokens and returns it;
/// nullptr when tokens is empty. Never fails, never recurses per nesting level.
ExprPtr parse(Tokens& tokens);
