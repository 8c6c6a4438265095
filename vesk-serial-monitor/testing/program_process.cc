// Child processes for black-box tests, started with posix_spawn.
#include "program_process.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

// Handed to posix_spawn, so the child gets this process's environment.
extern char** environ;

namespace {

// Close-on-exec keeps these ends out of every spawned program. The dup2 file actions still give
// the child its own copies on 0, 1 and 2, because dup2 clears that flag on the new descriptor.
void makePipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

}  // namespace

// Counts non-overlapping matches, because each search resumes after the previous match. For
// example, "aaa" holds "aa" once.
size_t countOf(std::string_view text, std::string_view needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size()))
    ++count;
  return count;
}

ProgramProcess::ProgramProcess(std::vector<std::string> argv, const std::string& workDir) {
  ::signal(SIGPIPE, SIG_IGN);  // a child that has ended must not kill the test on write
  int in[2], outPipe[2], errPipe[2];
  makePipe(in);
  makePipe(outPipe);
  makePipe(errPipe);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // An ignored SIGPIPE survives exec, so without this reset the child would inherit this process's
  // SIG_IGN. SIGPIPE, SIGINT and SIGTERM go back to default, and the child starts with nothing
  // blocked.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  // args[0] is used as a path with no PATH search. The argv strings are owned by the argv
  // parameter, which outlives this call.
  int rc = posix_spawn(&pid_, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(in[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  // The parent keeps only its own ends. Closing the child's ends above lets the readers see
  // end-of-file once the child exits.
  stdin_ = in[1];
  out_.fd = outPipe[0];
  err_.fd = errPipe[0];
  // On a failed spawn, the output pipes have no writer left, so both readers end at once. waitExit
  // then reports 127.
  if (rc != 0) {
    pid_ = -1;
    ::close(stdin_);
    stdin_ = -1;
  }
  // The readers start last, once both descriptors are set.
  out_.reader = std::thread([this] { readInto(out_); });
  err_.reader = std::thread([this] { readInto(err_); });
}

ProgramProcess::~ProgramProcess() {
  // The hold is released first. Otherwise the stdout reader stays parked in its wait, never sees
  // end-of-file, and the join below hangs.
  holdOutput(false);
  // Closing input lets a program that reads until end-of-input finish on its own before it is
  // killed.
  closeInput();
  // A program still running gets no grace period: it is killed, then waited for for up to a
  // minute.
  if (pid_ > 0 && !waitExit(Duration(0))) {
    ::kill(pid_, SIGKILL);
    waitExit(Duration(60000));
  }
  out_.reader.join();
  err_.reader.join();
  ::close(out_.fd);
  ::close(err_.fd);
}

// A held capture is checked only between reads. The read itself runs without the mutex, so the
// other methods are not blocked meanwhile.
void ProgramProcess::readInto(Capture& capture) {
  char buffer[8192];
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !capture.held; });
    }
    ssize_t n = ::read(capture.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    std::lock_guard lock(mutex_);
    // Both end-of-file (0) and a read error end the capture for good, and wake every waiter.
    if (n <= 0) {
      capture.ended = true;
      changed_.notify_all();
      return;
    }
    capture.text.append(buffer, static_cast<size_t>(n));
    changed_.notify_all();
  }
}

// Loops over partial writes. An error such as EPIPE, which SIGPIPE being ignored turns into a
// return value, or a closed input ends the write silently.
void ProgramProcess::writeInput(std::string_view text) {
  while (stdin_ >= 0 && !text.empty()) {
    ssize_t n = ::write(stdin_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

void ProgramProcess::closeInput() {
  if (stdin_ >= 0) ::close(stdin_);
  stdin_ = -1;
}

void ProgramProcess::holdOutput(bool held) {
  std::lock_guard lock(mutex_);
  out_.held = held;
  changed_.notify_all();
}

size_t ProgramProcess::unreadOutputBytes() const {
  // FIONREAD reports the bytes sitting in the pipe. A failed ioctl reads as 0.
  int bytes = 0;
  return ::ioctl(out_.fd, FIONREAD, &bytes) == 0 ? static_cast<size_t>(bytes) : 0;
}

void ProgramProcess::signal(int sig) {
  if (pid_ > 0) ::kill(pid_, sig);
}

bool ProgramProcess::waitForOutput(std::string_view needle, Duration timeout, size_t count) {
  return waitForOutputWhere([&](const std::string& text) { return countOf(text, needle) >= count; }, timeout);
}

bool ProgramProcess::waitForOutputWhere(const std::function<bool(const std::string&)>& done, Duration timeout) {
  std::unique_lock lock(mutex_);
  // An ended stream stops the wait early, but the result is true only if done holds for the final
  // text.
  return changed_.wait_for(lock, timeout, [&] { return done(out_.text) || out_.ended; }) && done(out_.text);
}

std::string ProgramProcess::output() {
  std::lock_guard lock(mutex_);
  return out_.text;
}

std::string ProgramProcess::errors() {
  std::lock_guard lock(mutex_);
  return err_.text;
}

std::optional<int> ProgramProcess::waitExit(Duration timeout) {
  // waitpid runs at most once. Later calls return the stored status.
  if (status_) return status_;
  // 127 for a program that never started, the same status a shell gives for a command that cannot
  // be run.
  if (pid_ <= 0) return status_ = 127;
  {
    // The program's end closes both its outputs; wait for that rather than polling.
    std::unique_lock lock(mutex_);
    // Waits for both streams to reach end-of-file. waitpid below then blocks until the child is
    // reaped.
    if (!changed_.wait_for(lock, timeout, [&] { return out_.ended && err_.ended; })) return std::nullopt;
  }
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  // -1 when the child did not exit normally, for example when SIGKILL from the destructor ended
  // it.
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return status_;
}

// Uses access with X_OK, so the first path that this process may execute wins, checked in the
// given order.
std::optional<std::string> firstExecutable(const std::vector<std::string>& paths) {
  for (const std::string& path : paths)
    if (::access(path.c_str(), X_OK) == 0) return path;
  return std::nullopt;
}
