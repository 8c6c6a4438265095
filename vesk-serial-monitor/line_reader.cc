// Cutting a byte stream into lines.
#include "line_reader.h"

#include <unistd.h>

#include <cerrno>

namespace {

/// The length of pending[0, end) as a line, without a trailing carriage return.
size_t lineLength(const std::string& pending, size_t end) {
  return end > 0 && pending[end - 1] == '\r' ? end - 1 : end;
}

}  // namespace

std::optional<std::string> LineReader::takeLine(size_t end, size_t consumed) {
  std::string line = pending_.substr(0, lineLength(pending_, end));
  discard(consumed);
  return line;
}

void LineReader::discard(size_t count) {
  pending_.erase(0, count);
  scanned_ = 0;
}

bool LineReader::dropOverlongLine() {
  if (!onDroppedLine_) return false;
  onDroppedLine_();
  return true;
}

std::optional<std::string> LineReader::next() {
  if (ended_) return std::nullopt;
  char buffer[4096];
  for (;;) {
    size_t newline = pending_.find('\n', scanned_);
    if (newline != std::string::npos) {
      if (skippingToLineFeed_) {
        skippingToLineFeed_ = false;
        discard(newline + 1);
        continue;
      }
      if (lineLength(pending_, newline) <= kMaxLineBytes) return takeLine(newline, newline + 1);
      if (!dropOverlongLine()) break;
      discard(newline + 1);
      continue;
    }
    scanned_ = pending_.size();
    if (skippingToLineFeed_) {
      discard(pending_.size());  // a dropped line is never kept, however long it runs
    } else if (pending_.size() > kMaxLineBytes + 1) {  // one byte of slack for a carriage return
      if (!dropOverlongLine()) break;
      discard(pending_.size());
      skippingToLineFeed_ = true;
    }
    size_t n = source_(buffer, sizeof buffer);
    if (n == 0) {
      ended_ = true;
      if (skippingToLineFeed_ || pending_.empty()) break;
      if (lineLength(pending_, pending_.size()) > kMaxLineBytes) {
        (void)dropOverlongLine();
        break;
      }
      return takeLine(pending_.size(), pending_.size());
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
