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
/// Invalid UTF-8 bytes become U+FFFD. Never fails. When quoteOpenAtEnd is
/// given, it tells whether a quoted run was still open at the end of code.
Tokens tokenize(std::string_view code, bool* quoteOpenAtEnd = nullptr);

/// Removes the tokens of one node from the front of tokens and returns it;
/// nullptr when tokens is empty. Never fails, never recurses per nesting level.
ExprPtr parse(Tokens& tokens);

/// What reading a whole script passed over: the reader reads on past each.
struct ReadFaults {
  /// ")" met with no list of the script open, skipped.
  size_t strayCloses = 0;
  /// Lists still open when the tokens ran out, read as closed there. The
  /// wrapper's ")" has closed the innermost list the script left open and the
  /// outer list is counted instead, so this is how many the script left open
  /// (when no quoted run took that ")" into its token).
  size_t unclosedLists = 0;
};

/// Reads a whole script that the caller has put between "(" and ")", as one
/// list of its forms. Like parse, except that a ")" that would close the outer
/// list before its own closing ")" (the last token) is skipped and counted, so
/// the forms after it still belong to the list; and lists left open at the end
/// are counted. nullptr when tokens is empty.
ExprPtr parseWrapped(Tokens& tokens, ReadFaults& faults);
