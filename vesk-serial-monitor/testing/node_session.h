// A test session against the fake node: the orchestrator's real serial link on
// the node's terminal, a serial reader thread, and console output captured.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "event_macros.h"
#include "serial_reader.h"
#include "testing/fake_node.h"

/// Console output that tests can read and wait on while other threads write it.
class CapturedOutput : public std::streambuf {
 public:
  std::string text();
  /// Waits until the captured text holds needle; false when timeout passes first.
  bool waitFor(const std::string& needle, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  /// Waits until the captured text holds needle count times; false when timeout passes first.
  bool waitForCount(const std::string& needle, size_t count, std::chrono::milliseconds timeout);

 protected:
  int overflow(int c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  std::mutex mutex_;
  std::condition_variable grown_;
  std::string text_;
};

/// Event macro texts handed to the interpreter, recorded; a closed gate holds every run.
class RecordedMacros {
 public:
  RecordedMacros() : macros_(kMaxEventMacros, [this](const std::string& text) { run(text); }) {}
  EventMacros& macros() { return macros_; }
  std::vector<std::string> texts();
  bool waitForRuns(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  void setGate(bool open);

 private:
  void run(const std::string& text);
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> texts_;
  bool gateOpen_ = true;
  EventMacros macros_;  // last: its threads end before the state they use
};

/// Opens the fake node's terminal as `port`, makes a fresh top scope, and runs
/// a serial reader in the given mode. Ends the reader and the macros on destruction.
class NodeSession {
 public:
  explicit NodeSession(ReaderMode mode = ReaderMode::Console, bool startReader = true);
  ~NodeSession();
  /// Hangs the node up and waits for the reader to end.
  void endReader();
  /// The commands the node has received, once every frame written so far has
  /// arrived: a marker frame follows them (the node acknowledges it). Throws
  /// when the marker never arrives.
  std::vector<std::string> commandsSent();

  FakeNode node;
  CapturedOutput output;
  RecordedMacros recorded;

 private:
  std::ostream sink_{&output};
  std::ostream* previousSink_;
  std::thread reader_;
};
