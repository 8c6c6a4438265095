// Console notices of a thread that must never wait for the console: the
// control-port listener hands its lines here and goes on accepting, and one
// thread of the outlet writes them, each followed by the prompt, when the
// console takes output (a terminal held by Ctrl-S, a pipe nobody reads).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

/// Notices that may wait for the console at once. Beyond it a notice is
/// dropped and counted, and one line tells the count once the console takes
/// output again. The listener's notices come at most one a second for each
/// kind, or one for each connection it closes, so 256 is a wide margin.
inline constexpr size_t kMaxPendingNotices = 256;

/// Writes handed-over notices to `out` on a thread of its own, oldest first.
class NoticeOutlet {
 public:
  NoticeOutlet() = default;
  NoticeOutlet(const NoticeOutlet&) = delete;
  NoticeOutlet& operator=(const NoticeOutlet&) = delete;
  /// Writes what is pending and ends its thread.
  ~NoticeOutlet();

  /// Queues `text` (whole lines) to be written, followed by the prompt; never
  /// waits for the console. Without a thread to be had it writes at once.
  void post(std::string text);
  /// Queues `text` as one red line of its own, as post does.
  void postRed(std::string_view text);
  /// Waits until every notice posted so far has been written.
  void waitUntilWritten();

 private:
  void serve();
  /// The pending notices and the count of dropped ones, each with the prompt.
  std::string takePending();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> pending_;
  size_t dropped_ = 0;
  bool writing_ = false;
  bool closing_ = false;
  std::thread thread_;
};
