// An open serial connection to the node: 8 data bits, no parity, one stop bit,
// blocking reads, and frame writes that wait for the line in short steps.
// Works on real ports and on pseudo-terminals alike.
#pragma once

#include <asio/io_context.hpp>
#include <asio/serial_port.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

class SerialLink {
 public:
  using StopCheck = bool (*)();
  /// How a frame write ended.
  enum class Written {
    Whole,     // every byte is on its way
    Stopped,   // the stop check fired while the line had no room
    GivenUp,   // the node took no byte for the stall limit
    Failed,    // the port reported an error
  };

  /// Opens name at baud; null with *error set when the port does not open.
  static std::shared_ptr<SerialLink> open(const std::string& name, unsigned baud, std::string* error);
  ~SerialLink();

  /// Writes one frame whole. While the line has no room it waits in steps of
  /// step, looking at stopped after each; it gives the frame up once the node
  /// has taken no byte of it for stallLimit. A frame cut short leaves a
  /// fragment on the line, which the next frame ends first. One writer at a
  /// time (the node link writes under its lock).
  Written writeFrame(std::string_view frame, StopCheck stopped, std::chrono::milliseconds step,
                     std::chrono::milliseconds stallLimit);
  /// Blocks until some bytes arrive; 0 when the stream has ended or failed.
  size_t read(char* buffer, size_t size);
  const std::string& name() const { return name_; }

 private:
  SerialLink(std::string name) : name_(std::move(name)), port_(io_) {}
  void blockInTheKernel();
  bool openWriter(std::string* error);
  Written writeWithin(std::string_view bytes, size_t& taken, StopCheck stopped, std::chrono::milliseconds step,
                      std::chrono::milliseconds stallLimit);

  std::string name_;
  asio::io_context io_;
  asio::serial_port port_;
  /// The port opened a second time, non-blocking, for writes alone: the
  /// reader's descriptor stays blocking, and a write never blocks in the kernel.
  int writer_ = -1;
  /// The last frame was cut short: the node holds a fragment without its end.
  bool torn_ = false;
};
