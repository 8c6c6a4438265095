// The notice outlet's writer thread.
#include "notice_outlet.h"

#include <fmt/printf.h>

#include <optional>

#include "coloured_line.h"
#include "monitor_texts.h"
#include "prompt.h"
#include "state.h"
#include "thread_start.h"

NoticeOutlet::~NoticeOutlet() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void NoticeOutlet::post(std::string text) {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) {
    // Started with the first notice; should the system refuse it, this notice
    // is written at once, as if there were no outlet, and the next tries again.
    std::optional<std::thread> thread = tryStartThread([this] { serve(); });
    if (!thread) {
      lock.unlock();
      out.write(text + promptText());
      return;
    }
    thread_ = std::move(*thread);
  }
  if (pending_.size() >= kMaxPendingNotices) {
    ++dropped_;
    return;
  }
  pending_.push_back(std::move(text));
  changed_.notify_all();
}

void NoticeOutlet::postRed(std::string_view text) { post("\r" + colouredLine(196, text)); }

void NoticeOutlet::waitUntilWritten() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return pending_.empty() && dropped_ == 0 && !writing_; });
}

std::string NoticeOutlet::takePending() {
  const std::string prompt = promptText();
  std::string text;
  for (const std::string& notice : pending_) text += notice + prompt;
  pending_.clear();
  if (dropped_ > 0) text += "\r" + colouredLine(196, fmt::sprintf(texts::kNoticesDropped, dropped_)) + prompt;
  dropped_ = 0;
  return text;
}

void NoticeOutlet::serve() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return closing_ || !pending_.empty() || dropped_ > 0; });
    if (pending_.empty() && dropped_ == 0) return;  // closing, all written
    std::string text = takePending();
    writing_ = true;
    lock.unlock();
    out.write(text);  // may wait for the console as long as it likes
    lock.lock();
    writing_ = false;
    changed_.notify_all();
  }
}
