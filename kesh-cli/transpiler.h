// The state of one translation of a script into a sketch, and the operations
// of its passes: the declaration pass fills the tables, the emitters read them.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "c_names.h"
#include "reader.h"
#include "symbols.h"

/// Nesting deeper than this is not translated: the emitters recurse once per
/// level, and a script can nest far deeper than a thread's stack allows.
inline constexpr int kMaxNestingDepth = 400;

/// An expression text longer than this becomes "0". A form's text holds each
/// operand's text once (a number up to three times), so only a script of about
/// that size reaches it.
inline constexpr size_t kMaxExpressionLength = 64 * 1024;

/// One translation: declared names, functions, device lines and warnings.
struct transpiler {
  std::set<std::string> globals;          ///< C identifiers of every SET target
  std::map<std::string, ExprPtr> defuns;  ///< C identifier of a DEFUN -> its last form
  std::vector<std::string> order;         ///< DEFUN C identifiers in first-met order
  std::vector<std::string> warnings;      ///< every warning, in the order raised
  bool strict = false;                    ///< the caller's flag; never consulted here
  std::set<std::string> scope;            ///< SET targets, DEFUN parameters, FOR variables
  std::vector<std::string> includes;      ///< include lines, each once
  std::vector<std::string> globalsExtra;  ///< device object declarations, each once
  std::vector<std::string> setupLines;    ///< setup() lines, each once
  CNames names;                           ///< the names the sketch writes for those identifiers

  // Declaration pass.
  void scanForms(const std::vector<ExprPtr>& forms);
  void scanForm(const ExprPtr& f);
  void addInclude(const std::string& inc);
  void addGlobal(const std::string& g);
  void addSetup(const std::string& s);
  std::string declArgs(const Expr& d) const;
  /// One warning for each C name that more than one script name became, as
  /// declared or as read and called; once everything is written.
  void warnSharedNames();

  template <typename... Args>
  void warn(std::string_view format, const Args&... a) {
    warnings.push_back(fmt::format(fmt::runtime(format), a...));
  }
  /// A warning about one node of the script: recorded the first time only,
  /// however often the node is translated.
  template <typename... Args>
  void warnAbout(const Expr& node, std::string_view format, const Args&... a) {
    std::string text = fmt::format(fmt::runtime(format), a...);
    if (warnedNodes_.emplace(&node, text).second) warnings.push_back(std::move(text));
  }

  // Statements.
  void emitForm(std::string& b, const Expr* f, const std::string& indent);
  /// The elements of a WHILE or FOR from first on, as the statements of its
  /// body; counter is the identifier of a FOR's loop variable.
  void emitLoopBody(std::string& b, const Expr& loop, size_t first, const std::string& indent,
                    const std::string& counter = "");
  /// The C name of the variable id where the code being written reads it, or
  /// writes it when writes is set.
  std::string variableRef(const std::string& id, bool writes = false);
  /// Where a call stands, for what a warning says about it.
  enum class CallPlace { Statement, Expression };
  /// The call f, named name, is written as that built-in form: a DEFUN of that
  /// name is said to be left uncalled there, once for each place, and a name
  /// the interpreter does not know in that spelling is said to be one.
  void noteBuiltinCall(const Expr& f, const std::string& name, CallPlace place);
  /// A call named name is written as a call of its DEFUN: when name is also a
  /// built-in form, the DEFUN is said to be called there, once for each place.
  void noteDefunCall(const std::string& name, CallPlace place);

  /// The clauses of the COND f that are written, first to last: each one's
  /// test as C text ("1" for a test that always holds) and its body.
  template <typename Each>
  void forEachCondClause(const Expr& f, Each each);

  // Expressions and their statement-side helpers.
  std::string emitExpr(const Expr* f);
  /// True when the expression emitter gives f a value of its own; a statement
  /// name without one is written as its statement, with the value 0.
  bool hasValueTranslation(const Expr& f);
  void emitLog(std::string& b, const Expr& f, const std::string& indent);
  bool emitUserDefCall(std::string& b, const Expr& f, const std::string& indent);
  static std::string escapeCString(std::string_view s);

  // DEFUN bodies.
  /// The body of the DEFUN d, with its parameters as the function's locals.
  void emitFunction(std::string& b, const Expr& d);
  void emitBodyAsReturn(std::string& b, const std::vector<ExprPtr>& forms, size_t first);
  /// Says once that the statement f gives 0 where the interpreter gives more.
  void warnValueLost(const Expr& f);
  bool emitReturnOf(std::string& b, const Expr* f, const std::string& indent);
  void emitReturnOrZero(std::string& b, const Expr* f, const std::string& indent);

 private:
  /// Counts one level of emitter recursion for as long as it lives.
  class DepthGuard {
   public:
    explicit DepthGuard(transpiler& t) : t_(t) { ++t_.depth_; }
    ~DepthGuard() { --t_.depth_; }
    bool tooDeep() const { return t_.depth_ > kMaxNestingDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

   private:
    transpiler& t_;
  };

  bool emitDeviceStatement(std::string& b, const Expr& f, const std::string& name,
                           const std::string& indent);
  /// A FOR: its bounds read what the variable's name means around the loop.
  void emitFor(std::string& b, const Expr& f, const std::string& indent);
  std::string emitAtom(const Expr* f);
  std::string emitCall(const Expr& f, const std::string& name);
  std::string emitLogExpr(const Expr& f);
  /// What prints the line of the LOG f: one print call per item and separator,
  /// and the items held, when one after the first may print, so that all run
  /// before the line is printed.
  struct LogLine;
  LogLine logLine(const Expr& f, bool textNeedsClosingQuote);
  /// A DO as a value: its forms but the last as statements, then the last one's value.
  std::string doValue(const Expr& f);
  /// A COND as a value: the chosen clause's value, 0 when none is chosen.
  std::string condValue(const Expr& f);
  /// A statement as a value: its statement, then 0.
  std::string statementValue(const Expr& f);
  /// The last DEFUN whose name, upper-cased, is name; nullptr if none.
  const Expr* defunNamed(const std::string& name) const;
  void addDeviceLines(const Expr& f, const std::string& name);
  void collectNames(const ExprPtr& f);
  /// True when id is a variable the code being written can read: a SET target,
  /// or a parameter or loop variable around it.
  bool inReach(const std::string& id) const;
  /// Records the warning format about the DEFUN named like the built-in form
  /// name, if the script has one: once for each place.
  void noteDefunNamedLikeForm(const std::string& name, CallPlace place, std::string_view format);
  /// Says once that the call f, taken as the form name, is not spelt so.
  void noteFormSpelling(const Expr& f, const std::string& name);
  /// The call f of the DEFUN id, with one argument for each parameter of the
  /// definition kept; a call that has more or fewer is warned about.
  std::string emitUserCall(const Expr& f, const std::string& id);
  /// How a call of the DEFUN id is written: its C name, reached past a local
  /// variable of the same C name as "::name".
  std::string callee(const std::string& id);

  /// A FOR whose header or body is being written, and how they use its
  /// variable's name.
  struct LoopCounter {
    std::string id;
    bool inBody = false;      ///< the bounds are written; the body is being written
    bool boundsName = false;  ///< the bounds name what the variable's name means outside the loop
    bool bodyReads = false;
    bool bodyWrites = false;
  };

  bool inFunction_ = false;  ///< a DEFUN body is being written
  int loops_ = 0;            ///< WHILE and FOR bodies around the statement being written
  std::vector<std::string> locals_;  ///< identifiers of the parameters and loop variables in scope
  std::vector<LoopCounter> counters_;  ///< the FORs around the code being written, innermost last
  std::set<std::pair<const Expr*, std::string>> warnedNodes_;  ///< warnings recorded about each node
  int depth_ = 0;            ///< current emitter recursion depth
  Spellings variableSpellings_;  ///< names of variables, parameters and loop variables, declared or read
  Spellings functionSpellings_;  ///< names of DEFUNs, defined or called
  std::map<std::string, const Expr*> defunsByName_;  ///< upper-cased DEFUN name -> its last form
  std::set<std::string, std::less<>> defunAtoms_;    ///< DEFUN names exactly as written
  size_t userCalls_ = 0;     ///< calls of DEFUNs written so far
};

template <typename Each>
void transpiler::forEachCondClause(const Expr& f, Each each) {
  for (size_t i = 1; i < f.List.size(); ++i) {
    const Expr& clause = *f.List[i];
    if (!clause.IsList || clause.List.size() < 2) continue;
    std::string test = emitExpr(clause.List[0].get());
    if (test == "1" || upperCase(test) == "TRUE") test.assign(1, '1');
    each(test, clause.List[1].get());
  }
}

/// The C identifiers of the parameters of the DEFUN d, in order; none when its
/// parameter list is not a list. An element that is a list gives "".
std::vector<std::string> parameterIds(const Expr& d);

/// True for the sixteen device forms USE-WIRE … USE-LM35 (upper-case names).
bool isDeviceForm(std::string_view name);

/// True for the names of the device statements, WRITE … AUTOPILOT-END.
bool isDeviceStatement(const std::string& name);

/// True for the names the statement emitter writes as forms of its own.
bool isStatementName(const std::string& name);

/// True for the names the expression emitter writes as forms of its own.
bool isExpressionForm(const std::string& name);

/// True when the lines the device forms add to a sketch use id as a word, so a
/// script name of that spelling would clash with them.
bool deviceLinesUseName(std::string_view id);

/// The value of an atom that is a decimal integer (optional sign, digits) within
/// the signed 64-bit range.
std::optional<long long> decimalInteger(std::string_view atom);

/// A new translation state with the caller's strict flag.
transpiler newTranspiler(bool strict);

/// Element i of a list node, or nullptr when it has none.
inline const Expr* element(const Expr& f, size_t i) {
  return f.IsList && i < f.List.size() ? f.List[i].get() : nullptr;
}

/// Number of arguments of a list node (elements after the head).
inline size_t argCount(const Expr& f) { return f.List.empty() ? 0 : f.List.size() - 1; }

/// The atom text of a node; empty for a list or no node.
inline std::string_view atomText(const Expr* n) {
  return n && !n->IsList ? std::string_view{n->Atom} : std::string_view{};
}

/// Appends indent, the pieces in order and a line feed.
inline void appendLine(std::string& b, std::string_view indent, std::initializer_list<std::string_view> pieces) {
  b.append(indent);
  for (std::string_view p : pieces) b.append(p);
  b.push_back('\n');
}

/// The pieces concatenated; a braced list keeps the pieces' evaluation in order.
inline std::string concat(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (std::string_view p : pieces) out.append(p);
  return out;
}
