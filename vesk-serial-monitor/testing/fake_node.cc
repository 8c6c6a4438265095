// The fake node: frame reading, checksum checks and the node's answers.
#include "testing/fake_node.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "testing/pseudo_terminal.h"

namespace {

// Fixed values the default answers report for a pin read, a bus read and an H command, so a test
// knows what each read should yield.
constexpr const char* kPinValue = "1";
constexpr const char* kBusValue = "5";
constexpr const char* kSensorTuple = "(25 60)";

// Splits on whitespace, so runs of spaces count as one and empty text gives no words: "R 3 7 0"
// gives R, 3, 7, 0.
std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

/// Answer lines as the node sends them, each ended by a line feed.
std::string linesText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace

FakeNode::FakeNode() {
  PseudoTerminal pty = openRawPseudoTerminal();
  master_ = pty.master;
  slave_ = pty.slave;
  path_ = pty.path;
  // The stop pipe must exist before serve starts, since serve polls its read end from its first
  // turn; hangUp wakes it with one byte.
  if (pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  thread_ = std::thread([this] { serve(); });
}

FakeNode::~FakeNode() {
  hangUp();
  if (slave_ >= 0) close(slave_);
  close(stopPipe_[0]);
  close(stopPipe_[1]);
}

// Order matters. serve is stopped first, so no new answers are queued. The due thread goes next.
// The master is closed last, under writeMutex_, so no send is mid-write, and -1 turns later sends
// into no-ops. A second call returns at once.
void FakeNode::hangUp() {
  if (!thread_.joinable()) return;
  writeAll(stopPipe_[1], "x");
  thread_.join();
  {
    std::lock_guard lock(dueMutex_);
    ending_ = true;
  }
  dueChanged_.notify_all();
  if (dueThread_.joinable()) dueThread_.join();
  std::lock_guard lock(writeMutex_);
  close(master_);
  master_ = -1;
}

// Checked in order on the command's words: "R 3 7 0" gives "3:7:1", "I R 40 2 0" gives "I:40:5",
// and only the exact text "Q Q 0 0 0" gets no answer.
std::vector<std::string> FakeNode::defaultAnswer(const std::string& command) {
  std::vector<std::string> w = words(command);
  if (w.size() >= 3 && w[0] == "R") return {w[1] + ":" + w[2] + ":" + kPinValue};
  if (w.size() >= 3 && w[0] == "I" && w[1] == "R") return {"I:" + w[2] + ":" + kBusValue};
  if (!w.empty() && w[0] == "H") return {kSensorTuple};
  if (command == "Q Q 0 0 0") return {};
  return {"ACK"};
}

void FakeNode::setResponder(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void FakeNode::setAnswerDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

void FakeNode::setTimedResponder(TimedResponder responder) {
  {
    std::lock_guard lock(mutex_);
    timedResponder_ = std::move(responder);
  }
  // ending_ is read under dueMutex_, so no due thread starts after hangUp has joined it; later
  // calls only swap the responder.
  std::lock_guard lock(dueMutex_);
  if (!dueThread_.joinable() && !ending_) dueThread_ = std::thread([this] { sendDueAnswers(); });
}

// The multimap keeps the earliest answer first, and equal times in the order queued: an answer due
// after 300 ms goes out after one queued 10 ms later but due after 50 ms.
void FakeNode::sendDueAnswers() {
  std::unique_lock lock(dueMutex_);
  while (!ending_) {
    if (due_.empty()) {
      dueChanged_.wait(lock);
      continue;
    }
    auto first = due_.begin();
    if (Clock::now() < first->first) {
      dueChanged_.wait_until(lock, first->first);
      continue;
    }
    std::string text = std::move(first->second);
    due_.erase(first);
    // The lock is let go while sending, since send may block on the terminal and answer must be
    // able to queue meanwhile.
    lock.unlock();
    send(text);
    lock.lock();
  }
}

void FakeNode::setSilent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

void FakeNode::send(std::string_view bytes) {
  std::lock_guard lock(writeMutex_);
  if (master_ >= 0) writeAll(master_, bytes);
}

std::vector<std::string> FakeNode::commands() {
  std::lock_guard lock(mutex_);
  return commands_;
}

std::string FakeNode::rawBytes() {
  std::lock_guard lock(mutex_);
  return raw_;
}

size_t FakeNode::badFrames() {
  std::lock_guard lock(mutex_);
  return badFrames_;
}

FakeNode::Clock::time_point FakeNode::lastFrameTime() {
  std::lock_guard lock(mutex_);
  return lastFrame_;
}

bool FakeNode::waitForCommands(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, timeout, [&] { return commands_.size() >= count; });
}

void FakeNode::serve() {
  std::string pending;
  char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) return;
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) {
      // Nobody holds the terminal open right now; wait for the stop signal alone.
      if (poll(&fds[1], 1, 20) != 0) return;
      continue;
    }
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) continue;
    {
      std::lock_guard lock(mutex_);
      raw_.append(buffer, static_cast<size_t>(n));
    }
    pending.append(buffer, static_cast<size_t>(n));
    // Each carriage return ends a frame; a partial frame stays in pending until the rest arrives
    // in a later read.
    for (size_t cr; (cr = pending.find('\r')) != std::string::npos;) {
      handleFrame(std::string_view(pending).substr(0, cr));
      pending.erase(0, cr + 1);
    }
  }
}

void FakeNode::handleFrame(std::string_view frame) {
  // The checksum is the XOR of every command byte as two uppercase hex digits after the last bar:
  // "AB" gives 0x41 ^ 0x42 = 03, frame "AB|03"; rfind lets the command hold bars.
  size_t bar = frame.rfind('|');
  std::string command(frame.substr(0, bar));
  unsigned sum = 0;
  for (char c : command) sum ^= static_cast<unsigned char>(c);
  char expected[3];
  std::snprintf(expected, sizeof expected, "%02X", sum);
  if (bar == std::string_view::npos || frame.substr(bar + 1) != expected) {
    std::lock_guard lock(mutex_);
    ++badFrames_;
    return;
  }
  {
    std::lock_guard lock(mutex_);
    commands_.push_back(command);
    lastFrame_ = Clock::now();
  }
  // answer runs on the serving thread, so a delay from setAnswerDelay also holds back reading
  // later frames; a timed responder does not.
  arrived_.notify_all();
  answer(command);
}

void FakeNode::answer(const std::string& command) {
  // Copied under mutex_ and called outside it, so a responder may call this node's methods that
  // take mutex_. Silence beats both answer kinds, and a timed responder leaves the delay unused.
  Responder responder;
  TimedResponder timedResponder;
  std::chrono::milliseconds delay;
  {
    std::lock_guard lock(mutex_);
    if (silent_) return;
    responder = responder_;
    timedResponder = timedResponder_;
    delay = delay_;
  }
  if (timedResponder) {
    TimedAnswer timed = timedResponder(command);
    {
      std::lock_guard lock(dueMutex_);
      due_.emplace(Clock::now() + timed.after, linesText(timed.lines));
    }
    dueChanged_.notify_all();
    return;
  }
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  send(linesText(responder(command)));
}
