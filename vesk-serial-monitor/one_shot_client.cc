// One-shot control-port clients: connect within a short wait, write their
// lines, shut their side, wait briefly for the monitor's answer, report.
#include "one_shot_client.h"

#include <sys/socket.h>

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
#include "line_reader.h"
#include "monitor_texts.h"
#include "readable_wait.h"
#include "state.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

/// A client connection to the control port. The monitor never writes to it:
/// its end of stream says every line was read, a reset that the connection was
/// refused or closed unread. Other failures are ignored, a made connection
/// counting as delivered.
class ControlClient {
 public:
  enum class Connect { Made, NothingListens, Failed, NotAccepted, Reset };
  enum class Answer { None, EndOfStream, Reset };

  /// Connects to 127.0.0.1:9000 within kMonitorAnswerWait: NothingListens
  /// when no process listens there, NotAccepted when the monitor's listen queue
  /// takes no more (held by Ctrl-Z, or flooded) until the wait ends, Reset when
  /// the monitor refused the connection as soon as it was made.
  Connect connect() {
    std::optional<asio::error_code> made;
    socket_.async_connect({asio::ip::address_v4::loopback(), kControlPortNumber},
                          [&made](const asio::error_code& ec) { made = ec; });
    io_.run_for(kMonitorAnswerWait);
    if (!made) {
      asio::error_code ignored;
      socket_.close(ignored);  // the connect ends, aborted, before `made` goes
      io_.restart();
      io_.run();
      return Connect::NotAccepted;
    }
    const asio::error_code ec = *made;
    if (ec == asio::error::connection_refused) return Connect::NothingListens;
    if (ec == asio::error::connection_reset || ec == asio::error::broken_pipe) return Connect::Reset;
    return ec ? Connect::Failed : Connect::Made;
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
  /// Shuts this side and waits up to kMonitorAnswerWait for the monitor's answer.
  Answer finish() {
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    awaitAnswer(Clock::now() + kMonitorAnswerWait);
    return answer_;
  }

 private:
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

/// The red line for a connection reset before its lines were read; status 1. A
/// monitor that has ended resets the connections it had not read: nothing
/// listens on the port any more then.
int resetFailure() {
  ControlClient probe;
  const bool ended = probe.connect() == ControlClient::Connect::NothingListens;
  return failure(ended ? texts::kMonitorEnded : texts::kMonitorRefused);
}

/// The red line for a connection that could not be made; status 1.
int connectFailure(ControlClient::Connect result, std::string_view noMonitor) {
  if (result == ControlClient::Connect::NotAccepted)
    return failure(fmt::sprintf(texts::kMonitorNotAccepting, kMonitorAnswerWait.count()));
  if (result == ControlClient::Connect::Reset) return resetFailure();
  return failure(noMonitor);
}

/// The result line, followed by the yellow line when the monitor has not read
/// the lines yet; status 0.
int delivered(std::string_view resultLine, ControlClient::Answer answer) {
  std::string text(resultLine);
  if (answer == ControlClient::Answer::None) text += colouredLine(226, texts::kMonitorHasNotRead);
  out.write(text);
  return 0;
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

/// The "run " line for `path`, or nullopt after the red line when no
/// control-port line can carry it: a line break in it, or a line longer than
/// the monitor reads (it would drop it unrun).
std::optional<std::string> runLineFor(const std::string& path) {
  if (holdsLineBreak(path)) {
    failure(texts::kPathLineBreak);
    return std::nullopt;
  }
  std::optional<std::string> sent = pathToSend(path);
  if (!sent) return std::nullopt;
  std::string line = "run " + *sent;
  if (line.size() > kMaxLineBytes) {
    failure(fmt::sprintf(texts::kControlLineTooLongToSend, line.size(), kMaxLineBytes));
    return std::nullopt;
  }
  return line;
}

/// Sends one line; `resultLine` once it is delivered.
int sendOneLine(std::string_view line, const std::string& resultLine) {
  ControlClient client;
  if (auto made = client.connect(); made != ControlClient::Connect::Made) return connectFailure(made, texts::kNoMonitor);
  if (!client.sendLine(line)) return resetFailure();
  const ControlClient::Answer answer = client.finish();
  if (answer == ControlClient::Answer::Reset) return resetFailure();
  return delivered(resultLine, answer);
}

}  // namespace

int runSendClient(const std::string& path) {
  std::optional<std::string> line = runLineFor(path);
  if (!line) return 1;
  return sendOneLine(*line, colouredLine(46, texts::kInjected));
}

int runStopClient() { return sendOneLine("stop", colouredLine(226, texts::kHaltSent)); }

int runFlashClient(const std::string& path) {
  std::optional<std::string> line = runLineFor(path);
  if (!line) return 1;
  ControlClient client;
  // A connection reset as soon as it was made was made all the same.
  const ControlClient::Connect made = client.connect();
  if (made != ControlClient::Connect::Made && made != ControlClient::Connect::Reset)
    return connectFailure(made, texts::kFlashNoMonitor);
  out.write(colouredLine(201, texts::kFlashStart));
  // Each step goes only while the monitor has not refused the connection.
  const bool sent = made == ControlClient::Connect::Made && client.sendLine("run (A C 0 0 0)") && client.pause(milliseconds(200)) && client.sendLine(*line) &&
                    client.pause(milliseconds(500)) && client.sendLine("run (A S 1 0 0)");
  const ControlClient::Answer answer = sent ? client.finish() : ControlClient::Answer::Reset;
  if (answer == ControlClient::Answer::Reset) return resetFailure();
  return delivered(colouredLine(46, std::string(kBold) + std::string(texts::kFlashDone)), answer);
}
