// An interrupt or terminate signal that ends kesh-cli's child instead of
// kesh-cli: simulate holds everything the child has printed, so on Ctrl-C it
// ends the child, shows that output and only then ends as an interrupted command.
#pragma once

#include <signal.h>

#include <functional>
#include <thread>

/// Catches SIGINT and SIGTERM (unless kesh-cli was started with them ignored)
/// for as long as it lives; one may live at a time.
/// The first signal caught sends SIGTERM to the watched child, any further one
/// SIGKILL, so a child that ignores the first cannot keep kesh-cli waiting.
class ChildInterrupt {
 public:
  ChildInterrupt();
  /// Puts the previous actions of both signals back.
  ~ChildInterrupt();
  ChildInterrupt(const ChildInterrupt&) = delete;
  ChildInterrupt& operator=(const ChildInterrupt&) = delete;

  /// The child to end from now on; a signal caught before is passed on at once.
  void watch(int pid);
  /// Ends the watch. Call it while the ended child is not yet reaped, so its
  /// process id cannot have passed to another process meanwhile.
  void unwatch();
  /// The first signal caught, 0 when none.
  int caught() const;
  /// When a signal was caught: ends kesh-cli by that signal with its default
  /// action, as a shell expects of an interrupted command. Returns otherwise.
  void endIfInterrupted();
  /// Starts body on a thread that never takes either signal, so they reach the
  /// thread that waits for the child. (Under ThreadSanitizer a handler runs only
  /// once its thread leaves the call it is in, and a read from a child that
  /// prints nothing would hold it back for ever.)
  static std::thread startSpared(std::function<void()> body);

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};
