// Cutting a byte stream into lines, shared by every line-oriented channel of the
// orchestrator: the node's serial output and the IPC mode's standard input.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

/// Longest line, its line feed included; a longer one ends the stream.
inline constexpr size_t kMaxLineBytes = 65536;

/// Hands out the lines of a byte source one by one, without their line feed and
/// without a carriage return just before it. A last line without a line feed counts.
class LineCutter {
 public:
  /// Fills up to size bytes and returns how many; 0 when the stream has ended or failed.
  using Source = std::function<size_t(char* buffer, size_t size)>;

  explicit LineCutter(Source source) : source_(std::move(source)) {}

  /// The next line; nullopt once the stream has ended, failed or held an over-long line.
  std::optional<std::string> next();

 private:
  std::optional<std::string> takeLine(size_t end, size_t cut);

  Source source_;
  std::string pending_;
  size_t scanned_ = 0;
  bool ended_ = false;
};

/// The text without white space at either end.
std::string_view trimSpace(std::string_view text);
