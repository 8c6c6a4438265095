// Cutting a byte stream into lines.
#include "line_reader.h"

#include <unistd.h>

#include <cerrno>

namespace {

/// The length of the line in pending[start, end), without a trailing carriage return.
size_t lineLength(const std::string& pending, size_t start, size_t end) {
  // The end > start guard keeps an empty line from looking at the byte before it. For "a\r" with
  // start 0 and end 2 the length is 1; for an empty line at start 3 and end 3 it is 0.
  return end > start && pending[end - 1] == '\r' ? end - 1 - start : end - start;
}

}  // namespace

std::optional<std::string> LineReader::takeLine(size_t end, size_t next) {
  std::string line = pending_.substr(start_, lineLength(pending_, start_, end));
  // The returned copy is made before discardUpTo may clear pending_.
  discardUpTo(next);
  return line;
}

void LineReader::discardUpTo(size_t next) {
  start_ = next;
  scanned_ = next;
  // Once every pending byte is taken, the buffer is emptied, so the next compact has nothing to
  // move.
  if (start_ == pending_.size()) {
    pending_.clear();
    start_ = scanned_ = 0;
  }
}

void LineReader::compact() {
  pending_.erase(0, start_);
  // scanned_ is kept relative to start_, so the search resumes at the same byte after the shift.
  scanned_ -= start_;
  start_ = 0;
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
    // The search starts at scanned_, so bytes already searched in an earlier pass are not searched
    // again.
    size_t newline = pending_.find('\n', scanned_);
    if (newline != std::string::npos) {
      if (skippingToLineFeed_) {
        skippingToLineFeed_ = false;
        discardUpTo(newline + 1);
        continue;
      }
      // The limit applies to the length without the carriage return, so kMaxLineBytes bytes
      // followed by "\r\n" are still kept.
      if (lineLength(pending_, start_, newline) <= kMaxLineBytes) return takeLine(newline, newline + 1);
      if (!dropOverlongLine()) break;
      discardUpTo(newline + 1);
      continue;
    }
    scanned_ = pending_.size();
    if (skippingToLineFeed_) {
      discardUpTo(pending_.size());  // a dropped line is never kept, however long it runs
    } else if (pendingSize() > kMaxLineBytes + 1) {  // one byte of slack for a carriage return
      if (!dropOverlongLine()) break;
      discardUpTo(pending_.size());
      // The flag is set after the discard, because discardUpTo leaves it alone; every later byte
      // up to the next line feed is then thrown away.
      skippingToLineFeed_ = true;
    }
    size_t n = source_(buffer, sizeof buffer);
    if (n == 0) {
      ended_ = true;
      if (skippingToLineFeed_ || pendingSize() == 0) break;
      // A last line of kMaxLineBytes + 1 bytes with no carriage return passes the check above and
      // is caught only here.
      if (lineLength(pending_, start_, pending_.size()) > kMaxLineBytes) {
        (void)dropOverlongLine();
        break;
      }
      return takeLine(pending_.size(), pending_.size());
    }
    compact();
    pending_.append(buffer, n);
  }
  // Every break lands here: the reader stays ended, and its buffer is released.
  ended_ = true;
  pending_.clear();
  start_ = scanned_ = 0;
  return std::nullopt;
}

LineReader fdLineReader(int fd, LineReader::DropNotice onDroppedLine) {
  return LineReader(
      [fd](char* buffer, size_t size) -> size_t {
        for (;;) {
          ssize_t n = ::read(fd, buffer, size);
          if (n >= 0) return static_cast<size_t>(n);
          // A read cut short by a signal is retried, and any other error is reported as the end of
          // the stream.
          if (errno != EINTR) return 0;
        }
      },
      std::move(onDroppedLine));
}

std::string_view trimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  // find_last_not_of cannot be npos here, because first already found a non-space byte.
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}
