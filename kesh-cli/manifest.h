// The project manifest "kesh.json" in the working directory: reading it
// leniently, rewriting it in one fixed layout.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli_error.h"
#include "file_read.h"

/// The project manifest: what "kesh.json" says about the project.
struct manifest {
  std::string Name;
  std::string Template;
  std::string Version;
  std::string Main;
  /// Package name to file name inside "lib"; absent when the file names none.
  std::optional<std::map<std::string, std::string>> Dependencies;
  /// The file's other keys, in its order, each with its value as JSON text:
  /// kesh-cli does not use them, and a rewrite keeps them after its own.
  std::vector<std::pair<std::string, std::string>> OtherKeys;
};

inline constexpr const char* kManifestFile = "kesh.json";

/// The largest "kesh.json" read, and so the largest one written: a manifest
/// needs a few hundred bytes, and the user's own keys get a wide margin.
inline constexpr size_t kMaxManifestBytes = kMaxScriptFileBytes;

/// The manifest read from text: keys matched in any letter case (an exact
/// match wins), other keys kept aside; none for text that is not UTF-8, broken
/// JSON, no object, a wrong type or nesting deeper than any manifest needs,
/// with *problem (when given) saying which, naming kesh.json.
std::optional<manifest> parseManifest(std::string_view text, std::string* problem = nullptr);

/// Why the working directory has no manifest to use.
struct ManifestProblem {
  /// No kesh.json at all: the folder is no project.
  bool missing = false;
  /// Otherwise what is wrong with the kesh.json that is there, naming it.
  std::string message;
};

/// The manifest of the working directory, or none, with *problem (when given)
/// telling a missing kesh.json from one that cannot be used.
std::optional<manifest> projectManifest(ManifestProblem* problem = nullptr);

/// The manifest as add writes it: fixed key order, then the other keys in
/// theirs, two-space indentation, sorted dependencies, one final line feed.
/// Texts are escaped only as JSON needs, so a rewrite does not grow the file.
std::string manifestText(const manifest& m);

/// A refusal when text is larger than a manifest kesh-cli reads back.
CmdError checkManifestSize(std::string_view text);

/// What would stop writeManifest, found before anything is written: a link at
/// "kesh.json", or a file or folder the user may not write (its mode is the
/// owner's word even though the file is replaced whole).
CmdError checkManifestWrite();

/// Writes text, made by manifestText, to "kesh.json" in the working directory,
/// keeping the file's mode (0644 for a new file), unless checkManifestWrite or
/// checkManifestSize refuses it. Callers that read the manifest to change it
/// hold its lock (manifest_lock.h) from the read to this write.
CmdError writeManifestText(const std::string& text);
