// Helpers for tests that drive a console monitor: starting one headless and
// talking to its control port as a plain TCP client.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testing/program_process.h"

/// The console monitor's prompt as it appears on standard output.
inline constexpr std::string_view kPromptText = "\x1b[38;5;51m\x1b[1mlisp@root:~# \x1b[0m";

/// Starts the orchestrator at `program` with -port none and the extra arguments
/// and waits for its first prompt (null on time-out).
std::unique_ptr<ProgramProcess> startHeadlessMonitor(const std::string& program,
                                                     std::vector<std::string> extraArgs = {});

/// Does `act` (a line typed or sent) and returns what the monitor printed from
/// then up to its next prompt; the text so far when no prompt comes in time.
std::string printedUpToNextPrompt(ProgramProcess& monitor, const std::function<void()>& act);

/// A TCP client socket to 127.0.0.1 (or `address`) port 9000; closed on destruction.
class ControlConnection {
 public:
  explicit ControlConnection(const std::string& address = "127.0.0.1");
  ControlConnection(const ControlConnection&) = delete;
  ControlConnection& operator=(const ControlConnection&) = delete;
  ~ControlConnection();

  bool connected() const { return fd_ >= 0; }
  /// Writes all of text; false when the peer is gone.
  bool send(std::string_view text);
  /// Ends this side's input, as a client does when it has sent all its lines;
  /// the socket stays open for the monitor's answer.
  void endSending();
  /// True when the monitor has closed its end of the connection, or closes it
  /// within `timeout`.
  bool closedByPeer(std::chrono::milliseconds timeout);
  /// True when the monitor ends its side of the stream (this end reads end of
  /// stream or a reset) within `timeout`: it ends a served connection once it
  /// has read every line, after endSending.
  bool endedByMonitor(std::chrono::milliseconds timeout);

 private:
  /// Whether the monitor's socket of this connection is closed, as the
  /// kernel's socket table shows it.
  bool monitorEndClosed() const;

  int fd_ = -1;
};

/// One TCP socket of this network namespace, as the kernel lists it in /proc/net/tcp.
struct TcpSocketLine {
  uint16_t localPort = 0;
  uint16_t remotePort = 0;
  int state = 0;  // as the kernel numbers them: 1 established, 8 close-wait, ...
};

/// Waits until a TCP socket of this network namespace is `wanted`; false on time-out.
bool waitForTcpSocket(const std::function<bool(const TcpSocketLine&)>& wanted, std::chrono::milliseconds timeout);

/// A folder of its own for one test's script files, removed afterwards.
struct ScratchDir {
  std::filesystem::path path;
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  /// Writes `text` into the file `name` in the folder; returns its path.
  std::string write(const std::string& name, const std::string& text) const;
};
