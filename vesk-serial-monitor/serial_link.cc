// Serial connection to the node over standalone Asio.
#include "serial_link.h"

#include "file_write.h"

#include <fcntl.h>

#include <asio/write.hpp>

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
  link->blockInTheKernel();
  return link;
}

// Asio opens the port non-blocking and emulates blocking with a failed read and a
// poll per arrival; a plain blocking descriptor answers the waiting reader with
// one system call, which keeps the reply path of every acknowledgement short.
void SerialLink::blockInTheKernel() {
  const int fd = port_.native_handle();
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// A port whose buffer is full takes part of a frame; the rest must follow, or the
// node would read the next frame glued to a torn one.
void SerialLink::write(std::string_view bytes) { writeAll(port_.native_handle(), bytes); }

size_t SerialLink::read(char* buffer, size_t size) {
  asio::error_code ec;
  size_t n = port_.read_some(asio::buffer(buffer, size), ec);
  return ec ? 0 : n;
}
