// Starting outside programs with an argument vector (never through a shell):
// working folder, standard streams inherited, piped, merged or discarded.
#pragma once

#include <optional>
#include <string>
#include <vector>

/// What a child's standard stream is connected to.
enum class StreamMode {
  Inherit,  ///< kesh-cli's own stream
  Pipe,     ///< a pipe whose other end the parent holds
  Null,     ///< the null device
};

/// How to start a child.
struct ChildOptions {
  std::string cwd;  ///< empty: kesh-cli's working folder
  StreamMode in = StreamMode::Inherit;
  StreamMode out = StreamMode::Inherit;
  StreamMode err = StreamMode::Inherit;
  bool errIntoOut = false;  ///< standard error goes where standard output goes
};

/// A started child process. Pipe ends are closed by the destructor; the child is
/// not waited for or killed there, so a caller that starts one must wait for it.
class ChildProcess {
 public:
  /// Starts argv[0] (looked up on PATH when it holds no "/", else taken as it
  /// stands) with argv.
  /// nullopt with *error set when it cannot be started.
  static std::optional<ChildProcess> start(const std::vector<std::string>& argv, const ChildOptions& options,
                                           std::string* error);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ~ChildProcess();

  int pid() const { return pid_; }
  /// The parent's ends of piped streams; -1 when not piped or closed.
  int stdinFd() const { return in_; }
  int stdoutFd() const { return out_; }
  int stderrFd() const { return err_; }
  /// Writes all of text to the child's standard input; false when it is closed.
  bool writeInput(const std::string& text);
  void closeInput();
  /// Reads the child's piped standard output until it ends.
  std::string readAllOutput();
  /// Waits until the child has ended but leaves it unreaped, so its process id
  /// stays its own until wait() or waitRaw(); false when the wait fails.
  bool awaitEnd();
  /// Waits for the child; its exit status, or 128 + signal number.
  int wait();
  /// Waits for the child; the status as waitpid reports it, or -1 when the wait fails.
  int waitRaw();

 private:
  ChildProcess() = default;
  int pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
};

/// The full path of an executable named name on PATH; empty when there is none.
std::string findOnPath(const std::string& name);
