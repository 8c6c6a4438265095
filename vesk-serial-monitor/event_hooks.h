// The hook table: event key to the name of the macro that handles it.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

/// Written by ON-EVENT and ON-CHANGE, read by the serial readers; thread-safe.
class EventHooks {
 public:
  void set(const std::string& key, const std::string& macro) {
    std::lock_guard lock(mutex_);
    hooks_[key] = macro;
  }
  std::optional<std::string> find(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = hooks_.find(key);
    if (it == hooks_.end()) return std::nullopt;
    return it->second;
  }
  bool contains(const std::string& key) {
    std::lock_guard lock(mutex_);
    return hooks_.contains(key);
  }
  void clear() {
    std::lock_guard lock(mutex_);
    hooks_.clear();
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> hooks_;
};
