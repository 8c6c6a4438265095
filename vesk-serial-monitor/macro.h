// A user-defined form, as DEFUN stores it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "name_hash.h"
#include "reader.h"

/// A user-defined form. Body nodes are shared with the tree that defined them.
struct Macro {
  Macro(std::vector<std::string> args, std::vector<ExprPtr> body) : Args(std::move(args)), Body(std::move(body)) {
    for (const std::string& arg : Args) ArgHashes.push_back(NameHash{}(arg));
  }
  std::vector<std::string> Args;
  std::vector<ExprPtr> Body;
  /// NameHash of each of Args, worked out once: every call binds them.
  std::vector<size_t> ArgHashes;
};

using MacroPtr = std::shared_ptr<const Macro>;
