// One-shot control-port clients: connect, write their lines, shut their side,
// wait briefly for the monitor's answer to the connection, report.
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
using Clock = std::chrono::steady_clock;

/// A client connection to the control port. The monitor never writes to it:
/// its end of stream says the connection is served, a reset that it is
/// refused. Other failures are ignored, a made connection counting as success.
class ControlClient {
 public:
  /// Connects to 127.0.0.1:9000; false when no console monitor holds the port.
  bool connect() {
    asio::error_code ec;
    socket_.connect({asio::ip::address_v4::loopback(), kControlPortNumber}, ec);
    return !ec;
  }
  /// Writes `line` and a line feed; false once the monitor has refused the connection.
  bool sendLine(std::string_view line) {
    std::string bytes(line);
    bytes.push_back('\n');
    asio::error_code ec;
    asio::write(socket_, asio::buffer(bytes), ec);
    if (answer_ == Answer::None && (ec == asio::error::connection_reset || ec == asio::error::broken_pipe))
      answer_ = Answer::Reset;  // the write met the reset before a read did
    return !refused();
  }
  /// Waits `pause`; false as soon as the monitor refuses the connection.
  bool pause(milliseconds pause) {
    const Clock::time_point deadline = Clock::now() + pause;
    awaitAnswer(deadline);
    if (refused()) return false;
    std::this_thread::sleep_until(deadline);
    return true;
  }
  /// Shuts this side and waits up to kMonitorAnswerWait for the monitor's
  /// answer; false when it refused the connection.
  bool finish() {
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    awaitAnswer(Clock::now() + kMonitorAnswerWait);
    return !refused();
  }

 private:
  enum class Answer { None, EndOfStream, Reset };

  bool refused() const { return answer_ == Answer::Reset; }

  /// Reads the monitor's answer, if it comes by `deadline`.
  void awaitAnswer(Clock::time_point deadline) {
    const int fd = socket_.native_handle();
    char unused[256];
    while (answer_ == Answer::None && waitReadable(fd, deadline)) {
      const ssize_t got = ::recv(fd, unused, sizeof unused, MSG_DONTWAIT);
      if (got == 0)
        answer_ = Answer::EndOfStream;
      else if (got < 0 && (errno == ECONNRESET || errno == EPIPE))
        answer_ = Answer::Reset;
      else if (got < 0 && errno != EINTR && errno != EAGAIN)
        answer_ = Answer::EndOfStream;  // any other failure ends the wait, as no refusal
    }
  }

  asio::io_context io_;
  asio::ip::tcp::socket socket_{io_};
  Answer answer_ = Answer::None;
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
  ControlClient client;
  if (!client.connect()) return failure(texts::kNoMonitor);
  if (!client.sendLine("run " + *sent) || !client.finish()) return failure(texts::kMonitorRefused);
  out.write(colouredLine(46, texts::kInjected));
  return 0;
}

int runStopClient() {
  ControlClient client;
  if (!client.connect()) return failure(texts::kNoMonitor);
  if (!client.sendLine("stop") || !client.finish()) return failure(texts::kMonitorRefused);
  out.write(colouredLine(226, texts::kHaltSent));
  return 0;
}

int runFlashClient(const std::string& path) {
  if (holdsLineBreak(path)) return failure(texts::kPathLineBreak);
  std::optional<std::string> sent = pathToSend(path);
  if (!sent) return 1;
  ControlClient client;
  if (!client.connect()) return failure(texts::kFlashNoMonitor);
  out.write(colouredLine(201, texts::kFlashStart));
  // Each step goes only while the monitor has not refused the connection.
  const bool served = client.sendLine("run (A C 0 0 0)") && client.pause(milliseconds(200)) &&
                      client.sendLine("run " + *sent) && client.pause(milliseconds(500)) &&
                      client.sendLine("run (A S 1 0 0)") && client.finish();
  if (!served) return failure(texts::kMonitorRefused);
  out.write(colouredLine(46, std::string(kBold) + std::string(texts::kFlashDone)));
  return 0;
}
