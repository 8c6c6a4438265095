// Event macro runs: each on a thread of its own, at most kMaxEventMacros at a time,
// every thread tracked so that it can be waited for.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

/// Event macros that may run at the same time; an event beyond them starts nothing.
inline constexpr size_t kMaxEventMacros = 16;

/// Starts and tracks the threads that run event macros.
class EventMacros {
 public:
  /// Runs one program text; exceptions it throws end only its own run.
  using Runner = std::function<void(const std::string& text)>;

  EventMacros(size_t limit, Runner runner) : limit_(limit), runner_(std::move(runner)) {}
  /// Threads still running at process exit are left to it.
  ~EventMacros();

  enum class Start { Started, LimitReached, NoThread };
  /// Starts a thread that runs "(" + name + ")". Nothing starts when the limit
  /// of running macros is reached or the system has no thread to give.
  Start start(const std::string& name);
  /// Waits until every started run has ended.
  void waitAll();

 private:
  struct Run {
    std::thread thread;
    bool done = false;
  };
  void reapFinished();

  const size_t limit_;
  const Runner runner_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::list<Run> runs_;
  size_t running_ = 0;
};
