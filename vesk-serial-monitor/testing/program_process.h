// A child process for black-box tests: arguments in, standard input through a
// pipe, standard output and error captured as they arrive.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

/// A running program; killed and reaped when the object goes away.
class ProgramProcess {
 public:
  using Duration = std::chrono::milliseconds;

  /// Starts argv[0] with the arguments, in `workDir` when not empty.
  explicit ProgramProcess(std::vector<std::string> argv, const std::string& workDir = "");
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;
  ~ProgramProcess();

  void writeInput(std::string_view text);
  void closeInput();
  void signal(int sig);
  /// Stops (or goes back to) reading standard output, so that the program's
  /// writes fill the pipe and then wait: a console that takes no output. At
  /// most one read already under way still completes.
  void holdOutput(bool held);
  /// Bytes the program has written to standard output that are not read yet.
  size_t unreadOutputBytes() const;

  /// Waits until standard output holds `needle` `count` times; false on time-out.
  bool waitForOutput(std::string_view needle, Duration timeout, size_t count = 1);
  /// Waits until standard output satisfies `done`; false on time-out.
  bool waitForOutputWhere(const std::function<bool(const std::string&)>& done, Duration timeout);
  std::string output();
  std::string errors();

  /// The exit status once the program has ended (-1 when it died of a signal);
  /// nullopt when it is still running after `timeout`.
  std::optional<int> waitExit(Duration timeout);

 private:
  /// One captured output stream and its reader thread.
  struct Capture {
    int fd = -1;
    std::string text;
    bool ended = false;
    bool held = false;  // not read while set
    std::thread reader;
  };
  void readInto(Capture& capture);

  pid_t pid_ = -1;
  int stdin_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  Capture out_;
  Capture err_;
  std::optional<int> status_;
};

/// The first of `paths` that names an executable file; nullopt when none does
/// (the program is not installed here).
std::optional<std::string> firstExecutable(const std::vector<std::string>& paths);

/// Occurrences of needle in text.
size_t countOf(std::string_view text, std::string_view needle);
