// The control port: other processes inject scripts into, and halt the scripts
// of, a running console monitor over TCP on the loopback interface.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

/// The fixed TCP port of the control port, on 127.0.0.1 only.
inline constexpr unsigned short kControlPortNumber = 9000;
/// Served connections that hold a slot, each on a thread of its own: those
/// waiting for input or handling a line. A connection running a script for
/// longer than kControlBusyGrace gives its slot up, so a "stop" still gets
/// through while scripts run. Further connections wait, unread, in the
/// socket's listen queue until a slot frees.
inline constexpr size_t kMaxControlConnections = 16;
/// How long a connection may be busy with one line (running its script)
/// before its slot counts as free.
inline constexpr std::chrono::seconds kControlBusyGrace{1};
/// Served connections in all, those running scripts included: the threads a
/// flood of long scripts can take.
inline constexpr size_t kMaxControlThreads = 64;
/// Connections that may wait in the listen queue; the system bounds it too.
/// Beyond it new clients are held in their connect (and retry) by the system.
inline constexpr int kControlListenBacklog = 256;
/// While every slot is taken and a connection waits, a served connection that
/// has waited this long for input gives up its slot (it is closed), longest
/// idle first. Without waiting connections, idle ones are kept.
inline constexpr std::chrono::seconds kControlIdleTimeout{5};

/// Handles one control-port line: "stop", "run (...)" or "run <path>"; other lines are ignored.
void handleControlLine(std::string_view line);

/// What a served connection does, waiting for input or busy with a line, and
/// since when; written by its thread, read by the listener.
class WaitingSince {
 public:
  using Clock = std::chrono::steady_clock;

  WaitingSince() { busy(); }
  void waiting() { at_.store(Clock::now().time_since_epoch().count()); }
  void busy() { at_.store(-Clock::now().time_since_epoch().count()); }
  /// The start of the current wait for input; nullopt while busy.
  std::optional<Clock::time_point> since() const {
    Clock::rep at = at_.load();
    if (at < 0) return std::nullopt;
    return Clock::time_point(Clock::duration(at));
  }
  /// The start of the current busy spell; nullopt while waiting for input.
  std::optional<Clock::time_point> busySince() const {
    Clock::rep at = at_.load();
    if (at >= 0) return std::nullopt;
    return Clock::time_point(Clock::duration(-at));
  }

 private:
  // Waiting: the time since the clock's epoch; busy: the same, negated.
  std::atomic<Clock::rep> at_;
};

/// Serves one accepted connection line by line until its input ends (peer
/// close, read error or an over-long line), then shuts it down. Its waits for
/// input are recorded in *idle when given.
void handleIPCConn(asio::ip::tcp::socket& conn, WaitingSince* idle = nullptr);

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
    WaitingSince idle;
    bool done = false;      // guarded by mutex_
    bool evicted = false;   // guarded by mutex_
  };

  void acceptLoop();
  /// True when a client waits in the listen queue within timeoutMs (-1: no limit).
  bool clientWaiting(int timeoutMs);
  /// Blocks until a client waits in the listen queue; false once stopping.
  bool waitForClient();
  /// Blocks until a slot is free, closing idle connections while every slot is
  /// taken; false once stopping.
  bool waitForFreeSlot();
  /// True when another connection may be served now; otherwise *recheck is
  /// lowered to when a busy connection's slot will count as free. Needs mutex_.
  bool slotFree(WaitingSince::Clock::time_point now, WaitingSince::Clock::time_point* recheck) const;
  /// Closes the connection that has waited longest for input if it has waited
  /// kControlIdleTimeout; otherwise returns when to look again. Needs mutex_.
  WaitingSince::Clock::time_point evictIdleConnection();
  void admit(asio::ip::tcp::socket socket);
  /// Joins and removes the connections whose thread has ended. Needs mutex_.
  void reapFinished();

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_{io_};
  std::thread listener_;
  std::mutex mutex_;
  std::condition_variable slotFreed_;
  std::list<Connection> connections_;
  std::atomic<bool> stopping_{false};
};
