// An open serial connection to the node: 8 data bits, no parity, one stop bit,
// blocking reads. Works on real ports and on pseudo-terminals alike.
#pragma once

#include <asio/io_context.hpp>
#include <asio/serial_port.hpp>

#include <memory>
#include <string>
#include <string_view>

class SerialLink {
 public:
  /// Opens name at baud; null with *error set when the port does not open.
  static std::shared_ptr<SerialLink> open(const std::string& name, unsigned baud, std::string* error);

  /// Writes all bytes, waiting while the port's buffer is full; the outcome is not reported.
  void write(std::string_view bytes);
  /// Blocks until some bytes arrive; 0 when the stream has ended or failed.
  size_t read(char* buffer, size_t size);
  const std::string& name() const { return name_; }

 private:
  SerialLink(std::string name) : name_(std::move(name)), port_(io_) {}
  void blockInTheKernel();
  std::string name_;
  asio::io_context io_;
  asio::serial_port port_;
};
