// Loading a script for translation: its top-level forms, with the forms of every
// top-level INCLUDE spliced in its place, paths resolved from the including file
// and, failing that, from the working folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader.h"

/// A loaded script: its forms, the loader's warnings and its error, if any.
struct LoadedScript {
  std::vector<ExprPtr> forms;
  std::vector<std::string> warnings;
  std::optional<std::string> error;
};

/// Files deeper than this on one include chain are refused, so an include that
/// reaches itself through ever longer names (a folder link, say) still ends.
inline constexpr size_t kMaxIncludeDepth = 64;

/// The script text read for one translation, every inclusion of a file counted
/// again, stops here: an include chain that doubles at each level would
/// otherwise grow beyond any memory long before its depth limit. Real scripts
/// are a few kilobytes; this is 128 times the Nano's whole 32 KiB of flash.
inline constexpr size_t kMaxExpandedScriptBytes = 4 * 1024 * 1024;

/// Reads path and splices the forms of its top-level INCLUDEs. stack holds the
/// files whose INCLUDE led here, outermost first; a file on it is a cycle. The
/// text read in all, includes counted, is bounded by kMaxExpandedScriptBytes.
LoadedScript loadScript(const std::string& path, const std::vector<std::string>& stack);

/// The top-level forms of script text, read form after form.
LoadedScript parseForms(std::string_view code, std::vector<std::string> warns);

/// path cleaned lexically: repeated separators collapsed, "." dropped, ".."
/// resolved against the element before it, no trailing separator.
std::string cleanPath(std::string_view path);
