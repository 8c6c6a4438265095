// Serial connection to the node over standalone Asio, with frame writes of
// its own that wait for the line in steps.
#include "serial_link.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

/// Sent before the next frame when a frame was cut short: it ends the fragment
/// as a frame no node accepts (the text after its last "|", where the checksum
/// stands, is not two hexadecimal digits; a fragment without "|" has none), so
/// the frame after it arrives whole instead of glued to the fragment.
constexpr std::string_view kEndOfFragment = "~\r";

}  // namespace

std::shared_ptr<SerialLink> SerialLink::open(const std::string& name, unsigned baud, std::string* error) {
  std::shared_ptr<SerialLink> link(new SerialLink(name));
  asio::error_code ec;
  link->port_.open(name, ec);
  using sp = asio::serial_port_base;
  if (!ec) link->port_.set_option(sp::baud_rate(baud), ec);
  if (!ec) link->port_.set_option(sp::character_size(8), ec);
  if (!ec) link->port_.set_option(sp::parity(sp::parity::none), ec);
  if (!ec) link->port_.set_option(sp::stop_bits(sp::stop_bits::one), ec);
  if (!ec) link->port_.set_option(sp::flow_control(sp::flow_control::none), ec);
  if (ec) {
    if (error) *error = ec.message();
    return nullptr;
  }
  if (!link->openWriter(error)) return nullptr;
  link->blockInTheKernel();
  return link;
}

SerialLink::~SerialLink() {
  if (writer_ >= 0) ::close(writer_);
}

// A descriptor of its own, so that being non-blocking does not reach the reader.
bool SerialLink::openWriter(std::string* error) {
  writer_ = ::open(name_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (writer_ >= 0) return true;
  if (error) *error = std::strerror(errno);
  return false;
}

// Asio opens the port non-blocking and emulates blocking with a failed read and a
// poll per arrival; a plain blocking descriptor answers the waiting reader with
// one system call, which keeps the reply path of every acknowledgement short.
void SerialLink::blockInTheKernel() {
  const int fd = port_.native_handle();
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

SerialLink::Written SerialLink::writeFrame(std::string_view frame, StopCheck stopped, std::chrono::milliseconds step,
                                           std::chrono::milliseconds stallLimit) {
  std::string ended;  // the fragment's end and the frame, when one was left
  std::string_view bytes = frame;
  if (torn_) {
    ended.reserve(kEndOfFragment.size() + frame.size());
    ended.append(kEndOfFragment).append(frame);
    bytes = ended;
  }
  size_t taken = 0;
  Written result = writeWithin(bytes, taken, stopped, step, stallLimit);
  // An old fragment stays open until its end is written; a new one opens with
  // the first byte of a frame that then stops short.
  torn_ = taken < bytes.size() && (torn_ || taken > 0);
  return result;
}

// A port whose buffer is full takes part of a frame; the rest follows as the
// line drains. Room is looked for again every step, whatever the port's poll
// says: a serial port tells of room only once its buffer is nearly empty.
SerialLink::Written SerialLink::writeWithin(std::string_view bytes, size_t& taken, StopCheck stopped,
                                            std::chrono::milliseconds step, std::chrono::milliseconds stallLimit) {
  std::optional<Clock::time_point> stalledSince;  // read only once the line is full
  for (;;) {
    ssize_t n = ::write(writer_, bytes.data() + taken, bytes.size() - taken);
    if (n > 0) {
      taken += static_cast<size_t>(n);
      if (taken == bytes.size()) return Written::Whole;
      stalledSince.reset();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return Written::Failed;
    if (stopped()) return Written::Stopped;
    const Clock::time_point now = Clock::now();
    if (!stalledSince) stalledSince = now;
    const Clock::duration left = *stalledSince + stallLimit - now;
    if (left <= Clock::duration::zero()) return Written::GivenUp;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::min<Clock::duration>(left, step));
    pollfd room{writer_, POLLOUT, 0};
    ::poll(&room, 1, static_cast<int>(wait.count()));
  }
}

size_t SerialLink::read(char* buffer, size_t size) {
  asio::error_code ec;
  size_t n = port_.read_some(asio::buffer(buffer, size), ec);
  return ec ? 0 : n;
}
