// Orchestrator child processes and the run command's relays.
#include "crumb_dir.h"
#include "file_read.h"
#include "file_write.h"
#include "hex_output_name.h"
#include "launcher.h"
#include "line_reader.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ansi.h"
#include "child_interrupt.h"
#include "child_process.h"
#include "cli_print.h"
#include "lower_case.h"
#include "manifest.h"
#include "own_executable.h"
#include "project_files.h"
#include "quoted.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kOrchestratorFile = "kesh-orchestrator.exe";
constexpr const char* kMonitorFolder = "vesk-serial-monitor";
constexpr const char* kDefaultScript = "src/main.kesh";
constexpr const char* kEndMarker = "__KESH_END__";
constexpr const char* kNotFound = "kesh-orchestrator.exe not found (set KESH_ORCHESTRATOR or build vesk-serial-monitor)";
constexpr const char* kNotFoundShort = "kesh-orchestrator.exe not found";
constexpr const char* kDefaultPort = "auto";
constexpr const char* kDefaultBaud = "9600";

constexpr auto kRunLineDelay = 900ms;
constexpr auto kExitGrace = 300ms;
constexpr size_t kRelayChunk = 4096;
// simulate keeps at most this much of the child's output; the rest is read and dropped
// so a script that prints for ever cannot exhaust memory.
constexpr size_t kCaptureLimit = 16 * 1024 * 1024;

std::string envOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

std::string statusError(int status) {
  if (status < 0) return std::strerror(errno);
  if (WIFSIGNALED(status)) return std::string("signal: ") + strsignal(WTERMSIG(status));
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

bool failed(int status) { return status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0; }

// send, flash and run hand the path to the console monitor inside one "run "
// line; a line break in it would end that line and make the rest a line of its own.
CmdError refuseLineBreak(const std::string& path) {
  if (path.find_first_of("\r\n") == std::string::npos) return std::nullopt;
  return "script path " + quotedText(path) + " holds a line break, which a console monitor line cannot carry";
}

CmdError oneShot(const char* flag, const std::string& script) {
  std::string path;
  if (CmdError error = resolveScriptFile(script, &path)) return error;
  if (CmdError error = refuseLineBreak(path)) return error;
  return runOrchestrator({flag, path});
}

/// The child's merged output, kept up to kCaptureLimit bytes.
struct Capture {
  std::string kept;
  size_t dropped = 0;
};

void captureAll(int fd, Capture* capture) {
  char buffer[kRelayChunk];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    size_t room = kCaptureLimit - capture->kept.size();
    size_t take = std::min(room, static_cast<size_t>(n));
    capture->kept.append(buffer, take);
    capture->dropped += static_cast<size_t>(n) - take;
  }
}

// The monitor reads the relayed line with the same bound, so a line the relay
// passes on is one the monitor takes.
void reportDroppedKeyboardLine() {
  printOut(painted(kRed, "[!] Typed line longer than " + std::to_string(kMaxLineBytes) +
                             " bytes dropped; it was not sent to the monitor.") +
           "\n");
}

void keyboardRelay(int childInput) {
  LineReader keyboard = fdLineReader(STDIN_FILENO, reportDroppedKeyboardLine);
  while (std::optional<std::string> line = keyboard.next()) {
    std::string typed(trimmed(*line));
    std::string word = lowerCased(typed);
    if (word == "exit" || word == "quit") {
      writeAll(childInput, "exit\n");
      std::this_thread::sleep_for(kExitGrace);
      std::fflush(stdout);
      std::_Exit(0);
    }
    writeAll(childInput, typed + "\n");
  }
}

}  // namespace

std::string keshOrchestratorPath() {
  std::string fromEnv = envOr("KESH_ORCHESTRATOR", "");
  if (!fromEnv.empty()) return fromEnv;
  std::string own = ownExecutableFolder();
  const std::string candidates[] = {
      joinPath(own, kOrchestratorFile),
      joinPath(own, std::string("../") + kMonitorFolder + "/" + kOrchestratorFile),
      joinPath(own, std::string("../../") + kMonitorFolder + "/" + kOrchestratorFile),
      joinPath(kMonitorFolder, kOrchestratorFile),
  };
  for (const std::string& candidate : candidates) {
    if (fileExists(candidate)) return candidate;
  }
  return "";
}

CmdError resolveScriptFile(const std::string& argument, std::string* absolutePath) {
  std::string candidate = argument;
  if (candidate.empty()) {
    std::optional<manifest> m = projectManifest();
    candidate = m && !m->Main.empty() ? m->Main : kDefaultScript;
    if (!fileExists(candidate)) return "no script specified and " + candidate + " does not exist";
  } else if (!fileExists(candidate)) {
    return "script not found: " + candidate;
  }
  if (fs::path(candidate).is_absolute()) {
    *absolutePath = joinPath("", candidate);
    return std::nullopt;
  }
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return ec.message();
  *absolutePath = joinPath(cwd.string(), candidate);
  return std::nullopt;
}

CmdError runOrchestrator(const std::vector<std::string>& args) {
  std::string exe = keshOrchestratorPath();
  if (exe.empty()) return kNotFound;
  std::vector<std::string> argv = {exe};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string error;
  auto child = ChildProcess::start(argv, {}, &error);
  if (!child) return error;
  int status = child->waitRaw();
  if (failed(status)) return statusError(status);
  return std::nullopt;
}

CmdError cmdBuild(const std::string& script) {
  // The orchestrator writes the artifact beside the script: no link below the
  // project may lead that write elsewhere.
  std::string path;
  if (CmdError error = resolveScriptFile(script, &path)) return error;
  if (CmdError error = refuseLinks(projectPlace(hexOutputName(path)))) return error;
  return runOrchestrator({"-build", path});
}
CmdError cmdSend(const std::string& script) { return oneShot("-send", script); }
CmdError cmdFlash(const std::string& script) { return oneShot("-flash", script); }
CmdError cmdStop() { return runOrchestrator({"-stop"}); }

CmdError cmdSimulate(const std::string& script) {
  std::string path;
  if (CmdError error = resolveScriptFile(script, &path)) return error;
  std::string exe = keshOrchestratorPath();
  if (exe.empty()) return kNotFoundShort;

  ChildOptions options;
  options.in = StreamMode::Pipe;
  options.out = StreamMode::Pipe;
  options.errIntoOut = true;
  // From here an interrupt ends the child rather than kesh-cli, so what the
  // child has printed so far is still shown (a looping script never ends).
  ChildInterrupt interrupt;
  std::string error;
  auto child = ChildProcess::start({exe, "-ipc", "-port", "none"}, options, &error);
  if (!child) return error;
  interrupt.watch(child->pid());
  // Read while writing, so a script larger than a pipe cannot stall the exchange.
  Capture capture;
  std::thread reader = ChildInterrupt::startSpared([&] { captureAll(child->stdoutFd(), &capture); });

  std::string readError;
  std::optional<std::string> text = readWholeFile(path, &readError);
  if (text) child->writeInput(*text + "\n" + kEndMarker + "\n");
  child->closeInput();
  // The capture ends with the child. Joining it first, rather than waiting for
  // the child, keeps this thread in a call where ThreadSanitizer runs a signal
  // handler at once instead of holding it back until the call returns.
  reader.join();
  child->awaitEnd();
  interrupt.unwatch();
  const int status = child->waitRaw();
  // Taken now, while errno still tells a failed wait.
  CmdError childFailed = failed(status) ? CmdError(statusError(status)) : std::nullopt;
  if (!text) return readError;

  printOut(capture.kept);
  if (capture.dropped > 0) {
    printOut(painted(kYellow, "[--] " + std::to_string(capture.dropped) + " further bytes of output were dropped") +
             "\n");
  }
  interrupt.endIfInterrupted();
  return childFailed;
}

CmdError cmdRun(const std::string& script) {
  std::string path;
  if (CmdError error = resolveScriptFile(script, &path)) return error;
  if (CmdError error = refuseLineBreak(path)) return error;
  std::string exe = keshOrchestratorPath();
  if (exe.empty()) return kNotFound;
  std::string port = envOr("KESH_PORT", kDefaultPort);
  std::string baud = envOr("KESH_BAUD", kDefaultBaud);
  printOut(painted(kCyan, "[*] Starting monitor on " + port + " @ " + baud + " baud...\n"));

  ChildOptions options;
  options.in = options.out = options.err = StreamMode::Pipe;
  std::string error;
  auto child = ChildProcess::start({exe, "-port", port, "-baud", baud}, options, &error);
  if (!child) return error;

  // The writers may outlive this function (the keyboard relay waits on the
  // terminal for ever), so they get their own descriptor, never closed.
  int input = ::dup(child->stdinFd());
  if (input < 0) return std::strerror(errno);
  std::thread([input, line = "run " + path + "\n"] {
    std::this_thread::sleep_for(kRunLineDelay);
    writeAll(input, line);
  }).detach();
  std::thread(keyboardRelay, input).detach();
  std::thread output(relayStream, child->stdoutFd(), STDOUT_FILENO);
  std::thread errors(relayStream, child->stderrFd(), STDERR_FILENO);

  int status = child->waitRaw();
  output.join();
  errors.join();
  if (!failed(status)) return std::nullopt;
  std::string monitorFailed = statusError(status);  // before printing can change errno
  printOut(painted(kYellow, "Monitor exited.") + "\n");
  return monitorFailed;
}

void relayStream(int from, int to) {
  char buffer[kRelayChunk];
  for (;;) {
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    writeAll(to, std::string_view(buffer, static_cast<size_t>(n)));
  }
}
