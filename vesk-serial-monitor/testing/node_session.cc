// The test session against the fake node.
#include "testing/node_session.h"

#include <stdexcept>

#include "env.h"
#include "node_link.h"
#include "serial_link.h"
#include "state.h"
#include "testing/program_process.h"

std::string CapturedOutput::text() {
  std::lock_guard lock(mutex_);
  return text_;
}

bool CapturedOutput::waitFor(const std::string& needle, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate looks at the whole text, so output that came before the call also counts.
  return grown_.wait_for(lock, timeout, [&] { return text_.find(needle) != std::string::npos; });
}

bool CapturedOutput::waitForCount(const std::string& needle, size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return grown_.wait_for(lock, timeout, [&] { return countOf(text_, needle) >= count; });
}

int CapturedOutput::overflow(int c) {
  // With no buffer set, every character comes through here or xsputn; not_eof on eof reports
  // success, and a single character goes through xsputn so locking and waking live in one place.
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  char ch = static_cast<char>(c);
  xsputn(&ch, 1);
  return c;
}

std::streamsize CapturedOutput::xsputn(const char* s, std::streamsize n) {
  {
    std::lock_guard lock(mutex_);
    text_.append(s, static_cast<size_t>(n));
  }
  grown_.notify_all();
  return n;
}

std::vector<std::string> RecordedMacros::texts() {
  std::lock_guard lock(mutex_);
  return texts_;
}

bool RecordedMacros::waitForRuns(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return texts_.size() >= count; });
}

void RecordedMacros::setGate(bool open) {
  {
    std::lock_guard lock(mutex_);
    gateOpen_ = open;
  }
  changed_.notify_all();
}

void RecordedMacros::run(const std::string& text) {
  // Records the run, then holds the event macro's thread until the gate is open; the wait lets go
  // of mutex_, so texts and setGate still work meanwhile.
  std::unique_lock lock(mutex_);
  texts_.push_back(text);
  changed_.notify_all();
  changed_.wait(lock, [this] { return gateOpen_; });
}

NodeSession::NodeSession(ReaderMode mode, bool startReader) {
  std::string error;
  port = SerialLink::open(node.path(), 9600, &error);
  if (!port) throw std::runtime_error("cannot open the fake node: " + error);
  // Resets process-wide state a previous session may have left, and sends out to sink_; port is
  // set before the reader starts, which holds its own handle.
  globalEnv = NewEnv();
  hwRxChan.clear();
  eventHooks.clear();
  isBatching = false;
  isAutopilot = false;
  previousSink_ = out.setSink(&sink_);
  if (startReader) {
    reader_ = std::thread([this, mode, link = port] { readNodeLines(*link, mode, recorded.macros()); });
  }
}

void NodeSession::endReader() {
  node.hangUp();
  if (reader_.joinable()) reader_.join();
}

std::vector<std::string> NodeSession::commandsSent() {
  static constexpr const char* kMarker = "~ END OF SENDS";
  // Frames go out in order, so every command before the marker was sent before this call; each
  // round waits for one more frame, five seconds at most.
  sendWithCRC(kMarker);
  for (;;) {
    std::vector<std::string> commands = node.commands();
    for (size_t i = 0; i < commands.size(); ++i) {
      if (commands[i] == kMarker) return {commands.begin(), commands.begin() + static_cast<long>(i)};
    }
    if (!node.waitForCommands(commands.size() + 1)) throw std::runtime_error("the marker frame never arrived");
  }
}

NodeSession::~NodeSession() {
  // The reader is ended first, then the gate opened so blocked macros finish before waitAll; the
  // shared state is reset only then.
  endReader();
  recorded.setGate(true);
  recorded.macros().waitAll();
  port.reset();
  isBatching = false;
  isAutopilot = false;
  out.setSink(previousSink_);
}
