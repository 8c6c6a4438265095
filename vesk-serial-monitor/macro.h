// A user-defined form, as DEFUN stores it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "interned_names.h"
#include "name_hash.h"
#include "reader.h"
#include "variable_name_filter.h"

/// A user-defined form. Body nodes are shared with the tree that defined them.
struct Macro {
  /// Parameter names are variable names from here on (variable_name_filter.h), so
  /// that binding them at each call need not say so again.
  Macro(std::vector<std::string> args, std::vector<ExprPtr> body) : Args(std::move(args)), Body(std::move(body)) {
    for (const std::string& arg : Args) {
      ArgHashes.push_back(NameHash{}(arg));
      variableNames.mark(ArgHashes.back());
      ArgNames.push_back(internedNames.keep(arg));
    }
    std::vector<std::string_view> names(Args.begin(), Args.end());
    std::sort(names.begin(), names.end());
    DistinctArgs = std::adjacent_find(names.begin(), names.end()) == names.end();
  }
  /// ArgNames may point into Args, whose strings stay where they are when the
  /// macro moves but not in a copy.
  Macro(const Macro&) = delete;
  Macro& operator=(const Macro&) = delete;
  Macro(Macro&&) = default;

  std::vector<std::string> Args;
  std::vector<ExprPtr> Body;
  /// NameHash of each of Args, worked out once: every call binds them.
  std::vector<size_t> ArgHashes;
  /// Args as a call binds them: the kept copy of each name (InternedNames)
  /// where there is one, so that reads in the body find them by place.
  std::vector<std::string_view> ArgNames;
  /// No name stands twice among Args, so a call binds each without looking
  /// for an earlier one.
  bool DistinctArgs;
};

using MacroPtr = std::shared_ptr<const Macro>;

/// A macro found for one call, kept whole until the call returns even if it is
/// redefined meanwhile: pinned in the calling thread's lookup cache, or held by
/// a handle of its own. It belongs to the thread that found it, and is filled
/// where it lives, as the lookup finds the macro.
class MacroUse {
 public:
  MacroUse() = default;
  MacroUse(const MacroUse&) = delete;
  MacroUse& operator=(const MacroUse&) = delete;
  ~MacroUse() {
    if (pins_) --*pins_;
  }

  /// Uses macro, counting one use in pins, a count of the calling thread's own.
  void pin(const Macro& macro, int& pins) {
    ++pins;
    macro_ = &macro;
    pins_ = &pins;
  }
  /// Uses macro, held by its own handle.
  void hold(MacroPtr macro) {
    macro_ = macro.get();
    held_ = std::move(macro);
  }

  explicit operator bool() const { return macro_ != nullptr; }
  const Macro& operator*() const { return *macro_; }

 private:
  const Macro* macro_ = nullptr;
  int* pins_ = nullptr;
  MacroPtr held_;
};
