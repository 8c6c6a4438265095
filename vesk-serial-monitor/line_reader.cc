// Cutting a byte stream into lines.
#include "line_reader.h"

#include <unistd.h>

#include <cerrno>

std::optional<std::string> LineReader::takeLine(size_t newline) {
  std::string line = pending_.substr(0, newline);
  pending_.erase(0, newline + 1);
  scanned_ = 0;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> LineReader::next() {
  if (ended_) return std::nullopt;
  char buffer[4096];
  for (;;) {
    size_t newline = pending_.find('\n', scanned_);
    if (newline != std::string::npos) {
      // The line feed itself may sit just past the limit; the line may not.
      if (newline > kMaxLineBytes) break;
      return takeLine(newline);
    }
    scanned_ = pending_.size();
    if (pending_.size() > kMaxLineBytes) break;
    size_t n = source_(buffer, sizeof buffer);
    if (n == 0) {
      ended_ = true;
      if (pending_.empty()) return std::nullopt;
      std::string last = std::move(pending_);
      pending_.clear();
      if (last.back() == '\r') last.pop_back();
      return last;
    }
    pending_.append(buffer, n);
  }
  ended_ = true;
  pending_.clear();
  return std::nullopt;
}

LineReader fdLineReader(int fd) {
  return LineReader([fd](char* buffer, size_t size) -> size_t {
    for (;;) {
      ssize_t n = ::read(fd, buffer, size);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) return 0;
    }
  });
}

std::string_view trimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}
