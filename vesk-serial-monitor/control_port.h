// The control port: other processes inject scripts into, and halt the scripts
// of, a running console monitor over TCP on the loopback interface.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "notice_pace.h"
#include "peer_admission.h"

/// The fixed TCP port of the control port, on 127.0.0.1 only.
inline constexpr unsigned short kControlPortNumber = 9000;
/// Connections read at the same time. One thread reads them all, so a slot
/// costs a socket, the bytes of at most one line and one read (80 KiB) and the
/// run lines it holds waiting (see kMaxQueuedRunBytes), never a thread; a
/// "stop" on any of them is acted on as soon as it arrives, whatever scripts
/// run and whatever waits before it.
inline constexpr size_t kMaxControlConnections = 256;
/// Scripts run from control-port lines at the same time, each on a thread of
/// its own. A "run " line beyond it waits until one of them ends, unless a
/// "stop" drops it first, as it drops every run line not started yet.
inline constexpr size_t kMaxControlThreads = 64;
/// Run lines one connection may hold read while they wait their turn (for its
/// own running script, or for a script thread), by count and by payload bytes.
/// Once either is reached the connection is not read until its next run starts
/// or a "stop" from another connection drops what it holds; lines behind, a
/// "stop" among them, stay in the socket until then, unlost.
inline constexpr size_t kMaxQueuedRunLines = 64;
inline constexpr size_t kMaxQueuedRunBytes = 64 * 1024;
/// After the system refuses a script thread (a process limit), the waiting run
/// lines try again when a script thread ends, or after this pause.
inline constexpr std::chrono::milliseconds kRunThreadRetryPause{200};
/// Connections that may wait in the listen queue; the system bounds it too.
/// Beyond it new clients are held in their connect (and retry) by the system.
inline constexpr int kControlListenBacklog = 256;
/// A line must end within this time of its first byte; a connection whose line
/// does not is closed, so dripping clients cannot hold the slots.
inline constexpr std::chrono::seconds kControlLineTimeout{10};
/// At most one red line about refused web requests in this time, so a page
/// that keeps sending them cannot flood the console.
inline constexpr std::chrono::seconds kWebRequestNoticeInterval{1};
/// While every slot is taken and a client waits, a connection that has sent
/// nothing for this long (and holds no unfinished line) is closed to make room,
/// longest idle first. Without waiting clients, idle ones are kept.
inline constexpr std::chrono::seconds kControlIdleTimeout{5};

/// The listener: one thread reads every connection and acts on "stop" at once;
/// each "run " line runs on a thread of its own. A connection's run lines run
/// in order, one at a time: a line read while the one before it runs waits its
/// turn, as does one for which no script thread is free, while the lines after
/// it are read on. A "stop" halts every running script and drops every run line
/// read before it that has not started, on every connection. A connection that
/// speaks HTTP (a web page's request) is closed at once. The listener never
/// writes to the console itself: its lines go through `listenerNotices`, so a
/// console that takes no output never holds up accepting and serving. The
/// console monitor keeps one for the life of the process; stop() lets an owner
/// end it.
class ControlPort {
 public:
  ControlPort() = default;
  ControlPort(const ControlPort&) = delete;
  ControlPort& operator=(const ControlPort&) = delete;
  ~ControlPort();

  /// Listens on 127.0.0.1:9000 and serves on a thread of its own; false,
  /// silently, when the port cannot be had (another process holds it).
  bool start();
  /// Stops serving, closes every connection and joins all threads. A script
  /// that is running finishes first, and the listener's lines are written.
  void stop();

 private:
  using Clock = std::chrono::steady_clock;

  /// One accepted connection: the bytes read but not yet acted on, and its run
  /// lines that wait their turn. Only the listener thread touches it; a script
  /// thread only hands its address back when the script ends.
  struct Connection {
    Connection(asio::ip::tcp::socket s, Clock::time_point now) : socket(std::move(s)), lastInput(now) {}

    /// Holds as many waiting run lines as it may: its further lines stay unread.
    bool queueFull() const {
      return queuedRuns.size() >= kMaxQueuedRunLines || queuedBytes >= kMaxQueuedRunBytes;
    }
    /// Drops the run lines not started yet; returns how many. The caller takes
    /// the connection out of waitingForThread_.
    size_t dropQueuedRuns() {
      const size_t dropped = queuedRuns.size();
      queuedRuns.clear();
      queuedBytes = 0;
      waitsForThread = false;
      return dropped;
    }

    asio::ip::tcp::socket socket;
    std::string buffer;
    std::deque<std::string> queuedRuns;  // payloads of run lines read and not started, oldest first
    size_t queuedBytes = 0;
    bool linesHeldBack = false;   // complete lines left in `buffer` while the queue was full
    bool waitsForThread = false;  // its first queued run is in waitingForThread_
    bool inputEnded = false;      // peer closed, read error, or closed by the listener
    bool running = false;         // `runner` runs one of its lines
    std::thread runner;
    Clock::time_point lastInput;
    std::optional<Clock::time_point> lineStarted;  // first byte of the unfinished line
    bool droppingLine = false;  // an over-long line is skipped up to its line feed
  };

  void serve();
  /// Accepts a client that waits in the listen queue, closing `evictable` (the
  /// longest idle connection, chosen at `idleAt`) first when every slot is taken.
  void acceptWaitingClient(Connection* evictable, Clock::time_point idleAt);
  void acceptOne();
  /// Reads what `conn` has sent and acts on its complete lines.
  void readFrom(Connection& conn);
  /// Acts on `conn`'s buffered lines in order, until its queue is full.
  void serveLines(Connection& conn);
  /// Serves the lines held back by full queues that have room again.
  void serveHeldBackLines();
  /// Drops the unfinished line in `conn`'s buffer, over kMaxLineBytes already,
  /// with one red line; what follows up to its line feed is skipped as read.
  void dropOverlongLine(Connection& conn);
  /// Skips the part of `data` that still belongs to a dropped line; false when
  /// all of it does.
  static bool skipRestOfDroppedLine(Connection& conn, std::string_view& data);
  /// "stop": halts every script and drops every run line not started yet.
  void haltAndDropQueuedRuns();
  /// A line of `conn` spoke HTTP: its run lines not started are dropped, its
  /// input ends unread and the connection closes, with a red line.
  void refuseWebRequest(Connection& conn);
  /// Starts `conn`'s first queued run when its turn has come, or queues the
  /// connection for a script thread.
  void startNextRun(Connection& conn);
  /// Starts the first queued run of connections waiting for a thread, in the
  /// order they came, while threads are to be had.
  void startRunsWaitingForThread();
  /// Starts `conn`'s first queued run on a thread of its own; false when the
  /// system refuses one, the run then staying first in the queue.
  bool launchRun(Connection& conn);
  /// Joins the scripts that have ended and starts the runs waiting for them.
  void collectFinishedRuns();
  /// Closes connections whose line ran past kControlLineTimeout; returns the
  /// next such deadline.
  std::optional<Clock::time_point> closeStalledLines(Clock::time_point now);
  /// With every slot taken: the connection to close for a waiting client, or
  /// when one will be idle long enough.
  Connection* longestIdle(Clock::time_point now, std::optional<Clock::time_point>* due);
  void endInput(Connection& conn);
  /// Removes the connections that neither read nor run any more.
  void removeFinished();
  size_t slotsTaken() const;
  void wake();

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_{io_};
  PeerAdmission admission_;  // refuses connections found to be another user's
  std::thread listener_;
  int wakeFd_ = -1;
  std::atomic<bool> stopping_{false};
  // Everything below the mutex belongs to the listener thread.
  std::mutex finishedMutex_;
  std::vector<Connection*> finished_;  // runs that have ended, guarded by finishedMutex_
  std::list<Connection> connections_;
  std::deque<Connection*> waitingForThread_;
  size_t runsGoing_ = 0;
  std::optional<Clock::time_point> threadRetryAt_;  // set while the system refuses script threads
  bool threadsRefused_ = false;                     // the last start was refused, and said so
  NoticePace webRequestNotices_{kWebRequestNoticeInterval};
};
