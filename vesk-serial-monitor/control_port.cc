// Control-port listener, connection threads and the control lines.
#include "control_port.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>

#include "coloured_line.h"
#include "line_reader.h"
#include "monitor_texts.h"
#include "prompt.h"
#include "script_run.h"
#include "state.h"

namespace {

/// Pause after a failed accept, so a lasting failure (out of descriptors
/// during a connection flood) does not spin the listener.
constexpr auto kAcceptRetryPause = std::chrono::milliseconds(10);

void runPayload(const std::string& payload) {
  stopExecution.store(0);
  if (payload.starts_with("(")) {
    runInlineText(payload);
  } else {
    std::string notice = "\r" + colour(226);
    notice.append(texts::kRemoteInjection);
    notice.append(payload);
    notice.append("\n");
    notice.append(kReset);
    out.write(notice);
    executeFile(payload);
  }
  printPrompt();
}

}  // namespace

void handleControlLine(std::string_view line) {
  std::string_view trimmed = trimSpace(line);
  if (trimmed == "stop") {
    haltRelease.haltForOneSecond();
    out.write(colouredLine(226, texts::kRemoteHalt));
    printPrompt();
  } else if (trimmed.starts_with("run ")) {
    runPayload(std::string(trimmed.substr(4)));
  }
}

void handleIPCConn(asio::ip::tcp::socket& conn, WaitingSince* idle) {
  LineReader reader([&conn, idle](char* buffer, size_t size) -> size_t {
    if (idle) idle->waiting();
    asio::error_code ec;
    size_t n = conn.read_some(asio::buffer(buffer, size), ec);
    if (idle) idle->busy();
    return ec ? 0 : n;
  });
  while (std::optional<std::string> line = reader.next()) handleControlLine(*line);
  // Only shut down here: the owner closes the socket once this thread is joined.
  asio::error_code ignored;
  conn.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
}

bool ControlPort::start() {
  asio::error_code ec;
  asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), kControlPortNumber);
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(kControlListenBacklog, ec);
  // Accepts only once the listen queue holds a client, and must not block
  // should that client be gone by then.
  if (!ec) acceptor_.non_blocking(true, ec);
  if (ec) {
    acceptor_.close(ec);
    return false;
  }
  listener_ = std::thread([this] { acceptLoop(); });
  return true;
}

// A client beyond the bound is accepted only once a slot is free; until then it
// waits in the listen queue, its lines unread but not lost.
void ControlPort::acceptLoop() {
  while (waitForClient() && waitForFreeSlot()) {
    asio::ip::tcp::socket socket(io_);
    asio::error_code ec;
    acceptor_.accept(socket, ec);
    if (stopping_.load()) return;
    if (ec == asio::error::would_block || ec == asio::error::try_again) continue;  // the client left
    if (ec) {
      std::this_thread::sleep_for(kAcceptRetryPause);
      continue;
    }
    admit(std::move(socket));
  }
}

bool ControlPort::clientWaiting(int timeoutMs) {
  pollfd listening{acceptor_.native_handle(), POLLIN, 0};
  int ready = ::poll(&listening, 1, timeoutMs);
  if (ready < 0 && errno != EINTR) std::this_thread::sleep_for(kAcceptRetryPause);
  return ready > 0;
}

bool ControlPort::waitForClient() {
  while (!stopping_.load()) {
    if (clientWaiting(-1)) return !stopping_.load();
  }
  return false;
}

bool ControlPort::waitForFreeSlot() {
  std::unique_lock lock(mutex_);
  for (;;) {
    reapFinished();
    if (stopping_.load()) return false;
    auto recheck = WaitingSince::Clock::time_point::max();
    if (slotFree(WaitingSince::Clock::now(), &recheck)) return true;
    // A connection's thread ending wakes this wait; idle and busy times are
    // looked at again when due.
    slotFreed_.wait_until(lock, std::min(recheck, evictIdleConnection()));
  }
}

bool ControlPort::slotFree(WaitingSince::Clock::time_point now, WaitingSince::Clock::time_point* recheck) const {
  if (connections_.size() >= kMaxControlThreads) return false;
  size_t holding = 0;
  for (const Connection& conn : connections_) {
    if (conn.done) continue;
    std::optional<WaitingSince::Clock::time_point> busySince = conn.idle.busySince();
    if (!busySince) {
      ++holding;
    } else if (now - *busySince < kControlBusyGrace) {
      ++holding;
      *recheck = std::min(*recheck, *busySince + kControlBusyGrace);
    }
  }
  return holding < kMaxControlConnections;
}

WaitingSince::Clock::time_point ControlPort::evictIdleConnection() {
  const auto now = WaitingSince::Clock::now();
  Connection* longest = nullptr;
  WaitingSince::Clock::time_point longestSince = now;
  for (Connection& conn : connections_) {
    std::optional<WaitingSince::Clock::time_point> since = conn.idle.since();
    if (conn.done || conn.evicted || !since || *since > longestSince) continue;
    longest = &conn;
    longestSince = *since;
  }
  // Connections busy with a line may start waiting at any time: look again
  // after one time-out at the latest.
  if (!longest) return now + kControlIdleTimeout;
  if (now - longestSince < kControlIdleTimeout) return longestSince + kControlIdleTimeout;
  if (!clientWaiting(0)) return now + kControlIdleTimeout;  // the waiting client gave up
  // Its reader sees the end of input and its thread ends, which wakes this wait.
  longest->evicted = true;
  ::shutdown(longest->socket.native_handle(), SHUT_RDWR);
  return now + kControlIdleTimeout;
}

void ControlPort::admit(asio::ip::tcp::socket socket) {
  std::lock_guard lock(mutex_);
  Connection& conn = connections_.emplace_back(std::move(socket));
  try {
    conn.thread = std::thread([this, &conn] {
      handleIPCConn(conn.socket, &conn.idle);
      {
        std::lock_guard done(mutex_);
        conn.done = true;
      }
      slotFreed_.notify_all();
    });
  } catch (const std::system_error&) {
    connections_.pop_back();  // no thread to be had: drop the connection
  }
}

void ControlPort::reapFinished() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (it->done) {
      it->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void ControlPort::stop() {
  if (!listener_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_.store(true);
  }
  slotFreed_.notify_all();
  // shutdown() wakes the blocked poll and reads without touching the objects
  // their threads are using.
  ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
  listener_.join();
  asio::error_code ignored;
  acceptor_.close(ignored);
  // Threads that end take mutex_, so they are joined outside it; the list's
  // nodes stay where they are when it is moved.
  std::list<Connection> remaining;
  {
    std::lock_guard lock(mutex_);
    for (Connection& conn : connections_) ::shutdown(conn.socket.native_handle(), SHUT_RDWR);
    remaining = std::move(connections_);
  }
  for (Connection& conn : remaining) conn.thread.join();
}
