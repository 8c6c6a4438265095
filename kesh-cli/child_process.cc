// Child processes over posix_spawn.
#include "child_process.h"

#include "file_write.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// The child receives kesh-cli's own environment through posix_spawn.
extern char** environ;

namespace {

// Resetting to -1 makes a second call harmless, as when closeInput runs before the destructor.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A folder with its execute bit set fails S_ISREG, so it is never taken as a program.
bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Sets up one child stream; for Pipe, *parentEnd receives the parent's end.
bool wireStream(posix_spawn_file_actions_t* actions, StreamMode mode, int childFd, bool childReads,
                int* parentEnd, std::vector<int>* childEnds) {
  // Inherit adds no action: the child keeps kesh-cli's descriptor at childFd.
  if (mode == StreamMode::Inherit) return true;
  if (mode == StreamMode::Null) {
    return posix_spawn_file_actions_addopen(actions, childFd, "/dev/null", childReads ? O_RDONLY : O_WRONLY, 0) == 0;
  }
  int fds[2];
  // O_CLOEXEC on both ends keeps the original pipe descriptors out of the program; the dup2 copy
  // at childFd is made without that flag, so only it survives the exec.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  int childEnd = childReads ? fds[0] : fds[1];
  *parentEnd = childReads ? fds[1] : fds[0];
  // The parent closes these after spawning; a write end left open in the parent would keep
  // readAllOutput from ever seeing end of file.
  childEnds->push_back(childEnd);
  return posix_spawn_file_actions_adddup2(actions, childEnd, childFd) == 0;
}

}  // namespace

std::string findOnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return isExecutableFile(name) ? name : "";
  const char* path = std::getenv("PATH");
  // With PATH unset, only /usr/bin and /bin are searched.
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon - start);
    // An empty entry, as in ":/bin" or a trailing colon, means the current folder.
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
    if (colon == std::string::npos) return "";
    start = colon + 1;
  }
}

std::optional<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv, const ChildOptions& options,
                                                std::string* error) {
  if (argv.empty()) {
    if (error) *error = "no program given";
    return std::nullopt;
  }
  // A path is started as it stands, so a failure tells why that file would not run.
  bool isPath = argv[0].find('/') != std::string::npos;
  std::string program = isPath ? argv[0] : findOnPath(argv[0]);
  if (program.empty()) {
    if (error) *error = "exec: \"" + argv[0] + "\": executable file not found in $PATH";
    return std::nullopt;
  }

  ChildProcess child;
  std::vector<int> childEnds;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in order, so stdout must be wired before errIntoOut duplicates fd 1 onto fd
  // 2; with errIntoOut set, options.err is not used.
  bool ok = wireStream(&actions, options.in, 0, true, &child.in_, &childEnds) &&
            wireStream(&actions, options.out, 1, false, &child.out_, &childEnds);
  if (ok && options.errIntoOut) {
    ok = posix_spawn_file_actions_adddup2(&actions, 1, 2) == 0;
  } else if (ok) {
    ok = wireStream(&actions, options.err, 2, false, &child.err_, &childEnds);
  }
  if (ok && !options.cwd.empty()) ok = posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str()) == 0;

  std::vector<char*> args;
  // posix_spawn takes char* const[], and argv's strings outlive the call, so pointing into them is
  // enough.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // kesh-cli ignores SIGPIPE (below); its children start with the default, as
  // any program expects.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  ok = ok && posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
       posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF) == 0;
  // When a setup step failed, errno stands in for the spawn's result; if that is 0, the message
  // below falls back to EINVAL.
  int rc = ok ? posix_spawn(&child.pid_, program.c_str(), &actions, &attributes, args.data(), environ) : errno;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The child's pipe ends are closed whether or not the spawn worked; on failure the parent's ends
  // close when child is destroyed on return.
  for (int fd : childEnds) ::close(fd);
  if (!ok || rc != 0) {
    if (error) *error = "fork/exec " + argv[0] + ": " + std::strerror(rc ? rc : EINVAL);
    child.pid_ = -1;
    return std::nullopt;
  }
  // A child that closes its input early must not kill kesh-cli with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), in_(other.in_), out_(other.out_), err_(other.err_) {
  // The moved-from object is left holding -1 everywhere, so its destructor closes nothing.
  other.pid_ = other.in_ = other.out_ = other.err_ = -1;
}

ChildProcess::~ChildProcess() {
  closeFd(in_);
  closeFd(out_);
  closeFd(err_);
}

bool ChildProcess::writeInput(const std::string& text) { return in_ >= 0 && writeAll(in_, text); }

void ChildProcess::closeInput() { closeFd(in_); }

std::string ChildProcess::readAllOutput() {
  std::string text;
  char buffer[4096];
  while (out_ >= 0) {
    ssize_t n = ::read(out_, buffer, sizeof buffer);
    // EINTR is retried; 0 means every write end is closed, and any other error ends the read with
    // what was gathered so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

bool ChildProcess::awaitEnd() {
  if (pid_ < 0) return false;
  siginfo_t info {};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

int ChildProcess::waitRaw() {
  if (pid_ < 0) return -1;
  int status = 0;
  // Clearing pid_ after a successful wait makes a later call return -1 instead of waiting on an id
  // the system may have reused.
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  pid_ = -1;
  return status;
}

int ChildProcess::wait() {
  int status = waitRaw();
  if (status < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGKILL (9) gives 137; a status that is neither exit nor signal gives -1.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}
