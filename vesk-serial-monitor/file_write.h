// Writing bytes out whole: the files both programs write and the pipes and
// ports they feed, each written to the end despite short writes and signals.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

/// Writes all of bytes to fd; false when a write fails before the end.
bool writeAll(int fd, std::string_view bytes);

/// Creates or truncates path with mode (the umask applies) and writes bytes.
/// On failure the text "open PATH: REASON", "write PATH: REASON" or "close PATH: REASON".
std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes, mode_t mode);

/// Puts bytes at path whole: they go to a new file beside it (mode, the umask
/// applies), which is then renamed over the name. A symbolic link standing at
/// the name is replaced itself, never written through, and no reader sees half
/// a file. On failure "open PATH: REASON" or "write PATH: REASON". With
/// exactMode the new file gets mode as it is, the umask aside: for a file
/// whose owner chose its mode.
std::optional<std::string> replaceWholeFile(const std::string& path, std::string_view bytes, mode_t mode,
                                            bool exactMode = false);
