// The control port: other processes inject scripts into, and halt the scripts
// of, a running console monitor over TCP on the loopback interface.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <atomic>
#include <cstddef>
#include <list>
#include <mutex>
#include <string_view>
#include <thread>

/// The fixed TCP port of the control port, on 127.0.0.1 only.
inline constexpr unsigned short kControlPortNumber = 9000;
/// Connections served at the same time; one beyond is closed as soon as it is accepted.
inline constexpr size_t kMaxControlConnections = 16;

/// Handles one control-port line: "stop", "run (...)" or "run <path>"; other lines are ignored.
void handleControlLine(std::string_view line);

/// Serves one accepted connection line by line until its input ends (peer
/// close, read error or an over-long line), then shuts it down.
void handleIPCConn(asio::ip::tcp::socket& conn);

/// The listener with one thread per connection. The console monitor keeps one
/// for the life of the process; stop() lets an owner end it and join every thread.
class ControlPort {
 public:
  ControlPort() = default;
  ControlPort(const ControlPort&) = delete;
  ControlPort& operator=(const ControlPort&) = delete;
  ~ControlPort() { stop(); }

  /// Listens on 127.0.0.1:9000 and accepts on a thread of its own; false,
  /// silently, when the port cannot be had (another process holds it).
  bool start();
  /// Stops accepting, shuts every connection down and joins all threads. A
  /// connection in the middle of a script finishes that script first.
  void stop();

 private:
  /// One served connection and the thread serving it.
  struct Connection {
    explicit Connection(asio::ip::tcp::socket s) : socket(std::move(s)) {}
    asio::ip::tcp::socket socket;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void acceptLoop();
  void admit(asio::ip::tcp::socket socket);
  void reapFinished();

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_{io_};
  std::thread listener_;
  std::mutex mutex_;
  std::list<Connection> connections_;
  std::atomic<bool> stopping_{false};
};
