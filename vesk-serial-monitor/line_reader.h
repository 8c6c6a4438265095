// Line-oriented reading from any byte stream (standard input, a control-port
// connection, the serial port, kesh-cli's keyboard): lines end at a line feed,
// a trailing carriage return is dropped, and a line longer than the limit ends
// the reader, or, for a reader told so, is dropped while reading goes on at the
// next line.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

/// The longest line any reader of the orchestrator accepts, in bytes.
inline constexpr size_t kMaxLineBytes = 64 * 1024;

/// Reads lines from a blocking byte source. Once it has reported the end (end
/// of stream, a read error or an over-long line it does not drop) it stays ended.
class LineReader {
 public:
  /// Reads up to `size` bytes into `buffer`; 0 means the stream has ended or failed.
  using Source = std::function<size_t(char* buffer, size_t size)>;
  /// Told once for every over-long line dropped.
  using DropNotice = std::function<void()>;

  /// Without a drop notice, an over-long line ends the reader. With one, the
  /// line is dropped unkept (however long it runs) and reading goes on after
  /// its line feed.
  explicit LineReader(Source source, DropNotice onDroppedLine = nullptr)
      : source_(std::move(source)), onDroppedLine_(std::move(onDroppedLine)) {}

  /// The next line without its line feed; nullopt at the end. A last line
  /// without a line feed is still returned.
  std::optional<std::string> next();

 private:
  /// The line in pending_[start_, end), the pending bytes then starting at `next`.
  std::optional<std::string> takeLine(size_t end, size_t next);
  /// Drops the pending bytes before `next`.
  void discardUpTo(size_t next);
  /// Bytes read but not yet taken.
  size_t pendingSize() const { return pending_.size() - start_; }
  /// Moves the pending bytes to the front of pending_, before a read appends more.
  void compact();
  /// An over-long line was met: true when it is dropped, false when it ends the reader.
  bool dropOverlongLine();

  Source source_;
  DropNotice onDroppedLine_;
  // Bytes read: lines are taken from start_ on, and the taken ones are moved
  // out only before the next read, so a read that brings many lines is cut
  // without moving its rest once per line.
  std::string pending_;
  size_t start_ = 0;
  size_t scanned_ = 0;  // no line feed in pending_[start_, scanned_)
  bool skippingToLineFeed_ = false;  // the rest of a dropped line is still arriving
  bool ended_ = false;
};

/// A LineReader on a file descriptor (standard input is 0), dropping over-long
/// lines when given a drop notice.
LineReader fdLineReader(int fd, LineReader::DropNotice onDroppedLine = nullptr);

/// The text without surrounding white space (space, tab, line feed, carriage
/// return, vertical tab, form feed).
std::string_view trimSpace(std::string_view text);
