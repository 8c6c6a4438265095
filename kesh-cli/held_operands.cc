// Operands held in temporaries, so that each runs once, in order.
#include "held_operands.h"

#include "transpiler.h"

namespace {

/// True for the C text of a number: running it has no effect and always gives
/// the same value.
bool isNumberText(std::string_view text) {
  // Numbers are written as decimal integers or as the script wrote a decimal
  // fraction; a name never begins with a digit, a sign or a point.
  if (text.empty() || text.find_first_not_of("0123456789.+-eE") != std::string_view::npos) return false;
  return text.find_first_of("0123456789.+-") == 0;
}

}  // namespace

std::string HeldOperands::hold(const std::string& text, std::string_view name, std::string_view type) {
  if (isNumberText(text)) return text;
  declarations_.push_back(concat({type, " ", name, " = (", text, ");"}));
  return std::string(name);
}

std::string HeldOperands::declarations() const {
  std::string out;
  for (const std::string& d : declarations_) out += d + " ";
  return out;
}

std::string HeldOperands::expression(std::string_view body) const {
  if (!any()) return std::string(body);
  return concat({"({ ", declarations(), body, "; })"});
}

std::string HeldOperands::openBlock(std::string& b, const std::string& indent) const {
  if (!any()) return indent;
  std::string line = declarations();
  line.pop_back();
  appendLine(b, indent, {"{ ", line});
  return indent + "\t";
}

void HeldOperands::closeBlock(std::string& b, const std::string& indent) const {
  if (any()) appendLine(b, indent, {"}"});
}

void HeldOperands::writeStatement(std::string& b, const std::string& indent,
                                  std::initializer_list<std::string_view> parts) const {
  appendLine(b, openBlock(b, indent), parts);
  closeBlock(b, indent);
}
