// Control-port listener: one thread reads every connection, acts on "stop" at
// once and hands each "run " line to a script thread of its own.
#include "control_port.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <optional>

#include "coloured_line.h"
#include "http_request_line.h"
#include "line_reader.h"
#include "monitor_texts.h"
#include "prompt.h"
#include "script_run.h"
#include "state.h"
#include "thread_start.h"

namespace {

using Clock = std::chrono::steady_clock;

/// Pause after a failed accept or poll, so a lasting failure (out of
/// descriptors during a connection flood) does not spin the listener.
constexpr auto kAcceptRetryPause = std::chrono::milliseconds(10);
/// Bytes read from one connection at a time, so one flooding client cannot
/// keep the others waiting.
constexpr size_t kReadChunkBytes = 16 * 1024;

/// A run's own start: it lifts the halt. Done on the listener thread as the run
/// starts: a "stop" read after its line either drops the line, while it waits,
/// or comes after this.
void beginRun() { stopExecution.clear(); }

/// Runs one "run " payload: program text when it begins with "(", else a script file.
void runPayload(const std::string& payload) {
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

/// A red line of the listener's, written when the console takes it.
void reportInRed(std::string_view text) { listenerNotices.postRed(text); }

void reportOverlongLine() { reportInRed(fmt::sprintf(texts::kControlLineTooLong, kMaxLineBytes)); }

int millisecondsUntil(Clock::time_point due, Clock::time_point now) {
  if (due <= now) return 0;
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
  return static_cast<int>(std::min<decltype(wait)>(wait, 60 * 60 * 1000));
}

void keepEarlier(std::optional<Clock::time_point>* due, Clock::time_point at) {
  if (!*due || at < **due) *due = at;
}

}  // namespace

ControlPort::~ControlPort() {
  stop();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool ControlPort::start() {
  asio::error_code ec;
  asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), kControlPortNumber);
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(kControlListenBacklog, ec);
  // Accepts only once poll shows a client, and must not block should it be gone by then.
  if (!ec) acceptor_.non_blocking(true, ec);
  if (!ec && wakeFd_ < 0) wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (ec || wakeFd_ < 0) {
    acceptor_.close(ec);
    return false;
  }
  std::optional<std::thread> listener = tryStartThread([this] { serve(); });
  if (!listener) {
    reportThreadRefused(texts::kWhatControlPort);
    acceptor_.close(ec);
    return false;
  }
  listener_ = std::move(*listener);
  return true;
}

void ControlPort::wake() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void ControlPort::serve() {
  std::vector<pollfd> fds;
  std::vector<Connection*> polled;
  while (!stopping_.load()) {
    collectFinishedRuns();
    Clock::time_point now = Clock::now();
    if (threadRetryAt_ && *threadRetryAt_ <= now) {
      threadRetryAt_.reset();
      startRunsWaitingForThread();
    }
    std::optional<Clock::time_point> due = closeStalledLines(now);
    admitConnectionsBeyondSlots(now, &due);
    serveHeldBackLines();
    if (threadRetryAt_) keepEarlier(&due, *threadRetryAt_);
    removeFinished();

    // The listen queue is always watched: a new client's stop must get through.
    fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
    fds.push_back(pollfd{acceptor_.native_handle(), POLLIN, 0});
    const size_t firstConnection = fds.size();
    polled.clear();
    for (Connection& conn : connections_) {
      if (!conn.open() || conn.linesHeldBack || conn.queueFull()) continue;
      fds.push_back(pollfd{conn.socket.native_handle(), POLLIN, 0});
      polled.push_back(&conn);
    }

    int ready = ::poll(fds.data(), fds.size(), due ? millisecondsUntil(*due, now) : -1);
    if (ready < 0 && errno != EINTR) std::this_thread::sleep_for(kAcceptRetryPause);
    if (ready <= 0 || stopping_.load()) continue;
    if (fds[0].revents) {
      uint64_t count;
      [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof count);
    }
    for (size_t i = firstConnection; i < fds.size(); ++i)
      if (fds[i].revents) readFrom(*polled[i - firstConnection]);
    if (fds[1].revents) acceptWaitingClient();
  }
}

void ControlPort::acceptWaitingClient() {
  asio::ip::tcp::socket socket(io_);
  asio::error_code ec;
  acceptor_.accept(socket, ec);
  if (ec == asio::error::would_block || ec == asio::error::try_again) return;  // the client left
  if (ec) {
    std::this_thread::sleep_for(kAcceptRetryPause);
    return;
  }
  if (!admission_.admits(socket)) {
    closeWithReset(socket);  // another user's: closed unread
    return;
  }
  const bool beyondSlots = slotsTaken() >= kMaxControlConnections;
  if (beyondSlots && connectionsBeyondSlots() >= kMaxConnectionsBeyondSlots) resetLongestBeyondSlots();
  socket.non_blocking(true, ec);
  connections_.emplace_back(std::move(socket), Clock::now(), beyondSlots);
}

void ControlPort::admitConnectionsBeyondSlots(Clock::time_point now, std::optional<Clock::time_point>* due) {
  size_t taken = slotsTaken();
  for (Connection& conn : connections_) {
    if (!conn.open() || !conn.beyondSlots) continue;
    if (taken < kMaxControlConnections) {
      conn.beyondSlots = false;
      ++taken;
      continue;
    }
    if (!conn.runLineHeld) continue;  // only a run line needs a slot
    Connection* idle = longestIdle(now, due);
    if (!idle) return;
    endInput(*idle);  // gives way: its slot goes to this one
    conn.beyondSlots = false;
  }
}

void ControlPort::resetLongestBeyondSlots() {
  for (Connection& conn : connections_) {
    if (!conn.open() || !conn.beyondSlots) continue;
    closeWithReset(conn.socket);
    endInput(conn);
    if (connectionsFullNotices_.due())
      reportInRed(fmt::sprintf(texts::kControlConnectionsFull, kMaxControlConnections, kMaxConnectionsBeyondSlots));
    return;
  }
}

void ControlPort::readFrom(Connection& conn) {
  char chunk[kReadChunkBytes];
  asio::error_code ec;
  size_t n = conn.socket.read_some(asio::buffer(chunk), ec);
  if (ec == asio::error::would_block || ec == asio::error::try_again || ec == asio::error::interrupted) return;
  if (ec) {
    conn.inputEnded = true;  // a last line without a line feed still counts
  } else {
    conn.lastInput = Clock::now();
    std::string_view data(chunk, n);
    if (conn.droppingLine && !skipRestOfDroppedLine(conn, data)) return;
    conn.buffer.append(data);
  }
  serveLines(conn);
}

bool ControlPort::skipRestOfDroppedLine(Connection& conn, std::string_view& data) {
  size_t lineFeed = data.find('\n');
  if (lineFeed == std::string_view::npos) return false;  // still inside it; its start time still counts
  data.remove_prefix(lineFeed + 1);
  conn.droppingLine = false;
  conn.lineStarted.reset();
  return true;
}

void ControlPort::dropOverlongLine(Connection& conn) {
  reportOverlongLine();
  conn.buffer.clear();
  conn.droppingLine = true;
  if (!conn.lineStarted) conn.lineStarted = Clock::now();
}

void ControlPort::serveLines(Connection& conn) {
  conn.linesHeldBack = false;
  conn.runLineHeld = false;
  size_t start = 0;
  while (true) {
    if (conn.queueFull()) {
      conn.linesHeldBack = start < conn.buffer.size();  // read on once its next run starts
      break;
    }
    size_t end = conn.buffer.find('\n', start);
    size_t next = end + 1;
    if (end == std::string::npos) {
      if (!conn.inputEnded || start == conn.buffer.size()) break;
      end = next = conn.buffer.size();
    }
    std::string_view line(conn.buffer.data() + start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() > kMaxLineBytes) {
      reportOverlongLine();  // dropped whole; reading goes on
      start = next;
      continue;
    }
    std::string_view trimmed = trimSpace(line);
    if (isHttpLine(trimmed)) {
      refuseWebRequest(conn);  // drops the rest of its input with it
      return;
    }
    if (trimmed == "stop") {
      haltAndDropQueuedRuns();
    } else if (trimmed.starts_with("run ")) {
      if (!roomForRun(conn)) {
        conn.linesHeldBack = conn.runLineHeld = true;  // this line waits, first in the buffer
        break;
      }
      queueRun(conn, trimmed.substr(4));
      startNextRun(conn);
    }
    start = next;
  }
  conn.buffer.erase(0, start);
  if (conn.linesHeldBack || conn.buffer.empty() || conn.inputEnded) {
    conn.lineStarted.reset();  // a connection that is not read is not timed
  } else if (conn.buffer.size() > kMaxLineBytes + 1) {  // one byte of slack for a carriage return
    dropOverlongLine(conn);
  } else if (start > 0 || !conn.lineStarted) {
    conn.lineStarted = Clock::now();  // its first bytes came with the latest read
  }
  if (conn.inputEnded && !conn.linesHeldBack) endReading(conn);
}

bool ControlPort::mayServeHeldLines(const Connection& conn) const {
  return conn.linesHeldBack && !conn.queueFull() && (!conn.runLineHeld || roomForRun(conn));
}

void ControlPort::serveHeldBackLines() {
  // A "stop" among them drops what other queues hold, which may let them read on.
  bool served;
  do {
    served = false;
    for (Connection& conn : connections_) {
      if (!mayServeHeldLines(conn)) continue;
      serveLines(conn);
      served = true;
    }
  } while (served);
}

bool ControlPort::roomForRun(const Connection& conn) const {
  return !conn.beyondSlots && waitingRuns_ < kMaxWaitingRunLines && waitingRunBytes_ < kMaxWaitingRunBytes;
}

void ControlPort::queueRun(Connection& conn, std::string_view payload) {
  conn.queuedRuns.emplace_back(payload);
  conn.queuedBytes += payload.size();
  ++waitingRuns_;
  waitingRunBytes_ += payload.size();
}

size_t ControlPort::dropWaitingRuns(Connection& conn) {
  size_t dropped = conn.queuedRuns.size();
  waitingRuns_ -= dropped;
  waitingRunBytes_ -= conn.queuedBytes;
  conn.queuedRuns.clear();
  conn.queuedBytes = 0;
  conn.waitsForThread = false;
  if (conn.runLineHeld) {
    // Read, so dropped like the queued ones; the lines behind it are read on.
    const size_t lineFeed = conn.buffer.find('\n');
    conn.buffer.erase(0, lineFeed == std::string::npos ? conn.buffer.size() : lineFeed + 1);
    conn.runLineHeld = false;
    ++dropped;
  }
  return dropped;
}

void ControlPort::haltAndDropQueuedRuns() {
  haltRelease.haltForOneSecond();
  size_t dropped = 0;
  for (Connection& conn : connections_) dropped += dropWaitingRuns(conn);
  waitingForThread_.clear();
  std::string notice = colouredLine(226, texts::kRemoteHalt);
  if (dropped > 0) notice += colouredLine(226, fmt::sprintf(texts::kQueuedRunsDropped, dropped));
  listenerNotices.post(std::move(notice));
}

void ControlPort::refuseWebRequest(Connection& conn) {
  if (conn.waitsForThread) std::erase(waitingForThread_, &conn);
  dropWaitingRuns(conn);
  endInput(conn);
  if (webRequestNotices_.due()) reportInRed(texts::kControlWebRequestRefused);
}

void ControlPort::startNextRun(Connection& conn) {
  if (conn.running || conn.waitsForThread || conn.queuedRuns.empty()) return;
  // Runs already waiting for a thread go first.
  const bool threadFree = runsGoing_ < kMaxControlThreads && waitingForThread_.empty() && !threadRetryAt_;
  if (threadFree && launchRun(conn)) return;
  conn.waitsForThread = true;
  waitingForThread_.push_back(&conn);
}

void ControlPort::startRunsWaitingForThread() {
  while (runsGoing_ < kMaxControlThreads && !threadRetryAt_ && !waitingForThread_.empty()) {
    Connection* conn = waitingForThread_.front();
    if (!launchRun(*conn)) break;
    waitingForThread_.pop_front();
    conn->waitsForThread = false;
  }
}

bool ControlPort::launchRun(Connection& conn) {
  beginRun();
  // A copy: should the thread be refused, the line stays first in the queue.
  std::optional<std::thread> runner = tryStartThread([this, &conn, payload = conn.queuedRuns.front()] {
    runPayload(payload);
    {
      std::lock_guard lock(finishedMutex_);
      finished_.push_back(&conn);
    }
    wake();
  });
  if (!runner) {
    if (!threadsRefused_) reportInRed(texts::kControlRunWaitsForThread);
    threadsRefused_ = true;
    threadRetryAt_ = Clock::now() + kRunThreadRetryPause;
    return false;
  }
  threadsRefused_ = false;
  const size_t bytes = conn.queuedRuns.front().size();
  conn.queuedBytes -= bytes;
  waitingRunBytes_ -= bytes;
  --waitingRuns_;
  conn.queuedRuns.pop_front();
  conn.runner = std::move(*runner);
  conn.running = true;
  ++runsGoing_;
  return true;
}

void ControlPort::collectFinishedRuns() {
  std::vector<Connection*> ended;
  {
    std::lock_guard lock(finishedMutex_);
    ended.swap(finished_);
  }
  for (Connection* conn : ended) {
    conn->runner.join();
    conn->running = false;
    --runsGoing_;
  }
  if (!ended.empty()) threadRetryAt_.reset();  // a thread has come free: try at once
  // Lines that waited for any free thread go first, then each connection's own next line.
  startRunsWaitingForThread();
  for (Connection* conn : ended) startNextRun(*conn);
}

std::optional<ControlPort::Clock::time_point> ControlPort::closeStalledLines(Clock::time_point now) {
  std::optional<Clock::time_point> due;
  for (Connection& conn : connections_) {
    if (!conn.lineStarted) continue;
    Clock::time_point deadline = *conn.lineStarted + kControlLineTimeout;
    if (now < deadline) {
      keepEarlier(&due, deadline);
      continue;
    }
    reportInRed(fmt::sprintf(texts::kControlLineStalled, kControlLineTimeout.count()));
    endInput(conn);
  }
  return due;
}

ControlPort::Connection* ControlPort::longestIdle(Clock::time_point now, std::optional<Clock::time_point>* due) {
  Connection* longest = nullptr;
  for (Connection& conn : connections_) {
    bool idle = conn.open() && !conn.beyondSlots && conn.queuedRuns.empty() && conn.buffer.empty();
    if (idle && (!longest || conn.lastInput < longest->lastInput)) longest = &conn;
  }
  if (!longest) return nullptr;  // every slot is mid-line or waits for a run: both end on their own
  if (now - longest->lastInput >= kControlIdleTimeout) return longest;
  keepEarlier(due, longest->lastInput + kControlIdleTimeout);
  return nullptr;
}

void ControlPort::endInput(Connection& conn) {
  conn.inputEnded = true;
  conn.buffer.clear();
  conn.buffer.shrink_to_fit();
  conn.linesHeldBack = conn.runLineHeld = false;
  conn.beyondSlots = false;
  conn.lineStarted.reset();
  asio::error_code ignored;
  conn.socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  conn.socket.close(ignored);
}

void ControlPort::endReading(Connection& conn) {
  conn.buffer.clear();
  conn.buffer.shrink_to_fit();
  asio::error_code ignored;
  conn.socket.close(ignored);
}

void ControlPort::removeFinished() {
  connections_.remove_if(
      [](const Connection& conn) { return !conn.open() && !conn.running && conn.queuedRuns.empty(); });
}

size_t ControlPort::slotsTaken() const {
  // A connection that only runs a script or holds waiting runs, its socket
  // closed, holds a thread or a place among the waiting runs, counted apart.
  return static_cast<size_t>(std::count_if(connections_.begin(), connections_.end(),
                                           [](const Connection& conn) { return conn.open() && !conn.beyondSlots; }));
}

size_t ControlPort::connectionsBeyondSlots() const {
  return static_cast<size_t>(std::count_if(connections_.begin(), connections_.end(),
                                           [](const Connection& conn) { return conn.open() && conn.beyondSlots; }));
}

void ControlPort::stop() {
  if (!listener_.joinable()) return;
  stopping_.store(true);
  wake();
  listener_.join();
  asio::error_code ignored;
  acceptor_.close(ignored);
  for (Connection& conn : connections_)
    if (conn.open()) conn.socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  for (Connection& conn : connections_)
    if (conn.runner.joinable()) conn.runner.join();
  connections_.clear();
  waitingForThread_.clear();
  runsGoing_ = 0;
  waitingRuns_ = waitingRunBytes_ = 0;
  threadRetryAt_.reset();
  threadsRefused_ = false;
  {
    std::lock_guard lock(finishedMutex_);
    finished_.clear();
  }
  listenerNotices.waitUntilWritten();
}
