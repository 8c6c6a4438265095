// Control-port listener, connection threads and the control lines.
#include "control_port.h"

#include <sys/socket.h>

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
    runLISP(payload);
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

void handleIPCConn(asio::ip::tcp::socket& conn) {
  LineReader reader([&conn](char* buffer, size_t size) -> size_t {
    asio::error_code ec;
    size_t n = conn.read_some(asio::buffer(buffer, size), ec);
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
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    acceptor_.close(ec);
    return false;
  }
  listener_ = std::thread([this] { acceptLoop(); });
  return true;
}

void ControlPort::acceptLoop() {
  while (!stopping_.load()) {
    asio::ip::tcp::socket socket(io_);
    asio::error_code ec;
    acceptor_.accept(socket, ec);
    if (stopping_.load()) return;
    if (ec) {
      std::this_thread::sleep_for(kAcceptRetryPause);
      continue;
    }
    admit(std::move(socket));
  }
}

void ControlPort::admit(asio::ip::tcp::socket socket) {
  std::lock_guard lock(mutex_);
  reapFinished();
  if (connections_.size() >= kMaxControlConnections) return;  // closed as it goes out of scope
  Connection& conn = connections_.emplace_back(std::move(socket));
  try {
    conn.thread = std::thread([&conn] {
      handleIPCConn(conn.socket);
      conn.done.store(true);
    });
  } catch (const std::system_error&) {
    connections_.pop_back();  // no thread to be had: drop the connection
  }
}

void ControlPort::reapFinished() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (it->done.load()) {
      it->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void ControlPort::stop() {
  if (!listener_.joinable()) return;
  stopping_.store(true);
  // shutdown() wakes the blocked accept and reads without touching the objects
  // their threads are using.
  ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
  listener_.join();
  asio::error_code ignored;
  acceptor_.close(ignored);
  std::lock_guard lock(mutex_);
  for (Connection& conn : connections_) ::shutdown(conn.socket.native_handle(), SHUT_RDWR);
  for (Connection& conn : connections_) conn.thread.join();
  connections_.clear();
}
