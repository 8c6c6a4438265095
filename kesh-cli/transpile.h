// The translation of a script file into one Arduino sketch: the single entry
// that the crumb command and the health check call.
#pragma once

#include <optional>
#include <string>
#include <vector>

/// A translated sketch with its warnings, or the error that stopped loading.
struct TranspileResult {
  std::string sketch;                 ///< empty when error is set
  std::vector<std::string> warnings;  ///< in the order raised
  std::optional<std::string> error;   ///< the loader's error, unchanged
};

/// Loads scriptPath with its INCLUDEs and translates it. strict is recorded
/// only; the caller decides what warnings mean under it.
TranspileResult TranspileToC(const std::string& scriptPath, bool strict);
