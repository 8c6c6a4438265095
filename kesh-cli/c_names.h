// The C names under which a sketch declares and uses a script's variables and
// functions. A script symbol's identifier (cIdent) is kept exactly when it can
// stand in the sketch; one that cannot gets a name no other can have:
//
//   variable: "kesh_" + identifier      function: "kesh_fn_" + identifier
//
// An identifier cannot stand when it is empty or begins with a digit, when the
// board core or the sketch's own fixed text already takes it (a function also
// when a function-like macro has its name), or, for a SET target, when a DEFUN
// keeps the same identifier: the two would clash at file level. Identifiers
// hold no lower-case letter, so the prefixed names meet neither a kept name nor
// one another, and the rule depends on the whole script only, never on where
// in it a name is used, so every use is written alike, run after run. (A
// parameter or loop variable may still share a function's name, as locals may
// in C; a call of that function in its scope is then written "::NAME(".)
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// The naming rule for one script, given all its SET targets and DEFUN names.
class CNames {
 public:
  /// Records the identifier of a SET target, anywhere in the script.
  void addGlobal(const std::string& id) { globals_.insert(id); }
  /// Records the identifier of a DEFUN's name, anywhere in the script.
  void addFunction(const std::string& id) { functions_.insert(id); }

  /// The C name of a variable, DEFUN parameter or loop variable.
  std::string variable(const std::string& id) const;
  /// The C name of a DEFUN.
  std::string function(const std::string& id) const;

 private:
  std::set<std::string> globals_;
  std::set<std::string> functions_;
};

/// The script spellings behind each C identifier, so that distinct names that
/// become one identifier can be told: x and X, or a-b and a_b.
class Spellings {
 public:
  /// One identifier and the spellings that give it, each in the order first met.
  struct Shared {
    std::string id;
    std::vector<std::string> spellings;
  };

  /// Records that spelling gives id.
  void add(const std::string& id, std::string_view spelling);
  /// The identifiers given by more than one spelling, in the order first met.
  std::vector<Shared> shared() const;

 private:
  std::vector<Shared> byId_;             ///< in the order first met
  std::map<std::string, size_t> index_;  ///< identifier -> its place in byId_
};

/// True when id, as cIdent writes identifiers, can begin a C identifier and is
/// taken neither by the core nor by the sketch's fixed text; asCall also rules
/// out function-like macros.
bool standsAsIs(std::string_view id, bool asCall);
