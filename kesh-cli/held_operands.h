// Operands that a form's C text needs more than once, run once: each is held in
// a temporary, in the order the script runs them, and the text names the
// temporary wherever it needs the value.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

/// The operands of one form that are held, with their temporaries. A number
/// is never held: writing it again runs nothing. Every other operand is,
/// even one written once, so that all of them run first to last.
class HeldOperands {
 public:
  /// What the form writes for an operand of C text text: the text itself for a
  /// number, else the temporary name, declared with type ("auto" keeps the
  /// operand's own type, so the form's arithmetic is as if written in place).
  std::string hold(const std::string& text, std::string_view name, std::string_view type = "auto");
  /// True when some operand is held.
  bool any() const { return !declarations_.empty(); }
  /// The form's value: body itself, or a statement expression that runs the
  /// held operands and then body.
  std::string expression(std::string_view body) const;
  /// The declarations of the held operands, each followed by a blank.
  std::string declarations() const;
  /// Opens a block holding the operands before a statement's lines, when any
  /// is held; returns the indent for those lines.
  std::string openBlock(std::string& b, const std::string& indent) const;
  /// Closes the block openBlock opened.
  void closeBlock(std::string& b, const std::string& indent) const;
  /// Writes one statement line, inside a block holding the operands when any is held.
  void writeStatement(std::string& b, const std::string& indent, std::initializer_list<std::string_view> parts) const;

 private:
  std::vector<std::string> declarations_;
};
