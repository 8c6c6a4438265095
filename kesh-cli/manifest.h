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

/// The manifest read from text: keys matched in any letter case (an exact
/// match wins), other keys kept aside; none for broken JSON, a wrong type or
/// nesting deeper than any manifest needs.
std::optional<manifest> parseManifest(std::string_view text);

/// The manifest of the working directory, or none when it is missing or unreadable.
std::optional<manifest> projectManifest();

/// The manifest as add writes it: fixed key order, then the other keys in
/// theirs, two-space indentation, sorted dependencies, "<", ">", "&", U+2028
/// and U+2029 escaped, one final line feed.
std::string manifestText(const manifest& m);

/// What would stop writeManifest, found before anything is written: a link at
/// "kesh.json", or a file or folder the user may not write (its mode is the
/// owner's word even though the file is replaced whole).
CmdError checkManifestWrite();

/// Writes manifestText(m) to "kesh.json" in the working directory, keeping the
/// file's mode (0644 for a new file), unless checkManifestWrite refuses it.
/// Callers that read the manifest to change it hold its lock (manifest_lock.h)
/// from the read to this write.
CmdError writeManifest(const manifest& m);
