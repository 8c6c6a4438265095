// Reading a whole file into memory: script runs, INCLUDE, the HEX builder and
// kesh-cli's loaders all read files this one way. Only regular files of a
// bounded size are read, so a path naming a device, a pipe or a huge file can
// neither block the reader nor exhaust memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

/// The largest script read whole. A HEX artifact carries 64 KiB of script, so
/// 1 MiB leaves a wide margin, while bounding what one read may cost: the
/// reader makes up to about 150 bytes of tokens and tree of every script byte.
inline constexpr size_t kMaxScriptFileBytes = 1024 * 1024;
/// The largest file copied whole (circuit files, editor-extension files).
inline constexpr size_t kMaxCopiedFileBytes = 256 * 1024 * 1024;

/// Why a whole-file read gave no bytes.
enum class FileReadFault {
  CannotRead,      // missing, no permission, or a read error
  NotRegularFile,  // a folder, device, pipe or socket: refused unopened
  TooLarge,        // more bytes than the caller's bound: refused
};

/// A failed read: its kind and the text "open PATH: REASON" or "read PATH: REASON".
struct FileReadFailure {
  FileReadFault fault = FileReadFault::CannotRead;
  std::string message;
};

/// The bytes of the regular file at path, at most maxBytes of them; nullopt
/// when it cannot be read or is refused, with *failure (when given) saying why.
/// Relative paths resolve against the working directory. A pipe or device is
/// refused without ever being opened, even when it is renamed over the path
/// while the path is read.
std::optional<std::string> readWholeFile(const std::string& path, FileReadFailure* failure,
                                         size_t maxBytes = kMaxScriptFileBytes);

/// The same, with only the failure's text in *error (when given).
std::optional<std::string> readWholeFile(const std::string& path, std::string* error = nullptr,
                                         size_t maxBytes = kMaxScriptFileBytes);
