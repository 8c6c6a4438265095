// The notice outlet hands notices over without waiting for the console, keeps
// their order, and counts those beyond its bound instead of holding them.
#include "notice_outlet.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

#include "prompt.h"
#include "state.h"

namespace {

/// A console that takes no output until the test opens it.
class GatedConsole : public std::streambuf {
 public:
  void waitUntilAWriteWaits() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    text_.append(s, static_cast<size_t>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    char ch = static_cast<char>(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool waiting_ = false, open_ = false;
  std::string text_;
};

TEST(NoticeOutletTest, PostsNeverWaitForTheConsoleAndBeyondTheBoundAreCounted) {
  GatedConsole console;
  std::ostream sink(&console);
  std::ostream* previous = out.setSink(&sink);
  {
    NoticeOutlet outlet;
    outlet.post("first\n");
    console.waitUntilAWriteWaits();  // the outlet's thread now waits for the console
    constexpr size_t kBeyond = 5;
    for (size_t i = 0; i < kMaxPendingNotices + kBeyond; ++i) outlet.post(std::to_string(i) + "\n");
    console.open();
    outlet.waitUntilWritten();

    const std::string prompt = promptText();
    std::string expected = "first\n" + prompt;
    for (size_t i = 0; i < kMaxPendingNotices; ++i) expected += std::to_string(i) + "\n" + prompt;
    expected += "\r\x1b[38;5;196m[!] " + std::to_string(kBeyond) +
                " control-port notices dropped while the console took no output.\x1b[0m\n" + prompt;
    EXPECT_EQ(console.text(), expected);
  }
  out.setSink(previous);
}

}  // namespace
