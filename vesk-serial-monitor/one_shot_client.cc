// One-shot control-port clients: connect, write their lines, close, report.
#include "one_shot_client.h"

#include <sys/socket.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "ansi.h"
#include "coloured_line.h"
#include "control_port.h"
#include "monitor_texts.h"
#include "readable_wait.h"
#include "state.h"

namespace {

using std::chrono::milliseconds;

/// How long a client, its lines written, waits for the monitor's end of stream
/// before it closes anyway. The monitor looks up whose connection it is right
/// after accepting it and refuses one whose socket its owner has already
/// closed, so a client holds its socket until then. Beyond the longest wait for
/// a free connection slot (a stalled line's time-out), with a wide margin.
constexpr std::chrono::seconds kMonitorCheckWait{30};

/// Reads `fd` until its end of stream, an error or `timeout`, whichever comes
/// first; whatever arrives is dropped.
void awaitEndOfStream(int fd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char unused[256];
  while (waitReadable(fd, deadline)) {
    const ssize_t got = ::recv(fd, unused, sizeof unused, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return;
  }
}

/// A client connection to the control port; writes that fail are ignored,
/// since a made connection already counts as success.
class ControlClient {
 public:
  /// Connects to 127.0.0.1:9000; false when no console monitor holds the port.
  bool connect() {
    asio::error_code ec;
    socket_.connect({asio::ip::address_v4::loopback(), kControlPortNumber}, ec);
    connected_ = !ec;
    return connected_;
  }
  void sendLine(std::string_view line) {
    std::string bytes(line);
    bytes.push_back('\n');
    asio::error_code ignored;
    asio::write(socket_, asio::buffer(bytes), ignored);
  }
  ~ControlClient() {
    asio::error_code ignored;
    if (connected_) {
      socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
      awaitEndOfStream(socket_.native_handle(), kMonitorCheckWait);
    }
    socket_.close(ignored);
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_{io_};
  bool connected_ = false;
};

int failure(std::string_view message) {
  out.write(colouredLine(196, message));
  return 1;
}

// The path travels inside one "run " line: a line break in it would end that
// line early and turn the rest into a control-port line of its own.
bool holdsLineBreak(const std::string& path) { return path.find_first_of("\r\n") != std::string::npos; }

/// The path as the monitor must see it. One beginning with "(" is a program,
/// which the monitor runs inline: it goes as typed. Any other is made absolute,
/// since the monitor resolves a relative one in its own working folder. Nullopt
/// (after the red line) when the working folder cannot be had.
std::optional<std::string> pathToSend(const std::string& path) {
  if (path.starts_with("(")) return path;
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) {
    failure(fmt::sprintf(texts::kPathNotAbsolute, ec.message()));
    return std::nullopt;
  }
  return absolute.string();
}

}  // namespace

int runSendClient(const std::string& path) {
  if (holdsLineBreak(path)) return failure(texts::kPathLineBreak);
  std::optional<std::string> sent = pathToSend(path);
  if (!sent) return 1;
  {
    ControlClient client;
    if (!client.connect()) return failure(texts::kNoMonitor);
    client.sendLine("run " + *sent);
  }
  out.write(colouredLine(46, texts::kInjected));
  return 0;
}

int runStopClient() {
  {
    ControlClient client;
    if (!client.connect()) return failure(texts::kNoMonitor);
    client.sendLine("stop");
  }
  out.write(colouredLine(226, texts::kHaltSent));
  return 0;
}

int runFlashClient(const std::string& path) {
  if (holdsLineBreak(path)) return failure(texts::kPathLineBreak);
  std::optional<std::string> sent = pathToSend(path);
  if (!sent) return 1;
  {
    ControlClient client;
    if (!client.connect()) return failure(texts::kFlashNoMonitor);
    out.write(colouredLine(201, texts::kFlashStart));
    client.sendLine("run (A C 0 0 0)");
    std::this_thread::sleep_for(milliseconds(200));
    client.sendLine("run " + *sent);
    std::this_thread::sleep_for(milliseconds(500));
    client.sendLine("run (A S 1 0 0)");
  }
  out.write(colouredLine(46, std::string(kBold) + std::string(texts::kFlashDone)));
  return 0;
}
