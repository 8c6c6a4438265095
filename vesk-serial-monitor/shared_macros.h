// The macro table of a scope that several threads use (the global scope).
// Definitions are rare and take a lock; a lookup comes with every macro call, so
// each thread keeps what it has looked up and asks the table only again once
// something was defined there since.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "macro.h"

/// Name -> macro for many threads. A macro replaced meanwhile stays whole for
/// every caller that holds it.
class SharedMacros {
 public:
  SharedMacros();
  SharedMacros(const SharedMacros&) = delete;
  SharedMacros& operator=(const SharedMacros&) = delete;

  void set(const std::string& name, MacroPtr macro);
  /// The macro of this name, or null; hash is NameHash of name.
  MacroPtr find(std::string_view name, size_t hash) const;

 private:
  MacroPtr findLocked(std::string_view name) const;

  mutable std::mutex mutex_;
  std::map<std::string, MacroPtr, std::less<>> macros_;
  /// Changes with every definition. Values are unique across all tables of the
  /// process, so a thread's cached lookups are known to belong to this table
  /// as it is now.
  std::atomic<uint64_t> version_;
};
