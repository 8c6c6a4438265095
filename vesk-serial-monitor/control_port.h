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
/// Connections read at the same time while their clients keep them open. One
/// thread reads them all, so a slot costs a socket, the bytes of at most one
/// line and one read (80 KiB) and the run lines it holds waiting (see
/// kMaxQueuedRunBytes), never a thread. A connection whose client has ended its
/// input gives its slot back at once: only its waiting run lines stay, under
/// kMaxWaitingRunLines and kMaxWaitingRunBytes.
inline constexpr size_t kMaxControlConnections = 256;
/// Connections accepted while every slot is held, beyond kMaxControlConnections.
/// Each is read for a "stop", which acts at once; its first run line waits for
/// a slot and holds the rest of its lines back. With this many already, the one
/// accepted longest ago is reset for a new client, with a red line at most once
/// a second: a new connection is always accepted and read, so a stop always
/// gets through, however many connections hold run lines.
inline constexpr size_t kMaxConnectionsBeyondSlots = 128;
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
/// Run lines waiting on all connections together, those whose clients have
/// gone included, by count and by payload bytes. Once either is reached a
/// connection's next run line waits in it, read but not queued, and its lines
/// behind are not read until there is room; a "stop" drops such a line too.
inline constexpr size_t kMaxWaitingRunLines = 4096;
inline constexpr size_t kMaxWaitingRunBytes = 16 * 1024 * 1024;
/// After the system refuses a script thread (a process limit), the waiting run
/// lines try again when a script thread ends, or after this pause.
inline constexpr std::chrono::milliseconds kRunThreadRetryPause{200};
/// Connections that may wait in the listen queue; the system bounds it too.
/// The listener accepts as fast as clients come, so the queue is only ever
/// full while the monitor is held (Ctrl-Z).
inline constexpr int kControlListenBacklog = 256;
/// A line must end within this time of its first byte; a connection whose line
/// does not is closed, so dripping clients cannot hold the slots.
inline constexpr std::chrono::seconds kControlLineTimeout{10};
/// At most one red line about refused web requests in this time, so a page
/// that keeps sending them cannot flood the console.
inline constexpr std::chrono::seconds kWebRequestNoticeInterval{1};
/// At most one red line about connections reset for want of room in this time.
inline constexpr std::chrono::seconds kConnectionsFullNoticeInterval{1};
/// While every slot is taken and a connection beyond them waits with a run
/// line, a connection that has sent nothing for this long (and holds no
/// unfinished line) is closed to make room, longest idle first. Without such a
/// waiting run line, idle ones are kept.
inline constexpr std::chrono::seconds kControlIdleTimeout{5};

/// The listener: one thread reads every connection and acts on "stop" at once;
/// each "run " line runs on a thread of its own. A connection's run lines run
/// in order, one at a time: a line read while the one before it runs waits its
/// turn, as does one for which no script thread is free, while the lines after
/// it are read on. A "stop" halts every running script and drops every run line
/// read before it that has not started, on every connection. The listener never
/// writes to a connection: it ends its side once it has read every line the
/// client sent (the client's end of input), so a client that waits for that end
/// of stream learns that its lines were read; an interactive session stays open
/// as long as its client keeps it. A connection that speaks HTTP (a web page's
/// request) is closed at once. The listener never writes to the console itself:
/// its lines go through `listenerNotices`, so a console that takes no output
/// never holds up accepting and serving. The console monitor keeps one for the
/// life of the process; stop() lets an owner end it.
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
  /// thread only hands its address back when the script ends. Its socket is
  /// closed once every line of it has been read, or when the listener ends it;
  /// its waiting run lines and its running script outlive the socket.
  struct Connection {
    Connection(asio::ip::tcp::socket s, Clock::time_point now, bool beyond)
        : socket(std::move(s)), lastInput(now), beyondSlots(beyond) {}

    /// Holds as many waiting run lines as it may: its further lines stay unread.
    bool queueFull() const {
      return queuedRuns.size() >= kMaxQueuedRunLines || queuedBytes >= kMaxQueuedRunBytes;
    }
    bool open() const { return socket.is_open(); }

    asio::ip::tcp::socket socket;
    std::string buffer;
    std::deque<std::string> queuedRuns;  // payloads of run lines read and not started, oldest first
    size_t queuedBytes = 0;
    bool linesHeldBack = false;   // complete lines left in `buffer`, not read on until there is room
    bool runLineHeld = false;     // the first of them is a run line that waits for a slot or port-wide room
    bool waitsForThread = false;  // its first queued run is in waitingForThread_
    bool inputEnded = false;      // peer closed, read error, or closed by the listener
    bool running = false;         // `runner` runs one of its lines
    std::thread runner;
    Clock::time_point lastInput;
    std::optional<Clock::time_point> lineStarted;  // first byte of the unfinished line
    bool droppingLine = false;  // an over-long line is skipped up to its line feed
    bool beyondSlots;           // accepted while every slot was held; holds no slot yet
  };

  void serve();
  /// Accepts a client that waits in the listen queue: into a slot when one is
  /// free, else beyond the slots, resetting the one longest there when those
  /// are all taken too.
  void acceptWaitingClient();
  /// Gives free slots to connections beyond them, oldest first, and makes room
  /// for one that waits with a run line by closing the longest idle connection,
  /// once idle for kControlIdleTimeout (`due` gets the time it will be).
  void admitConnectionsBeyondSlots(Clock::time_point now, std::optional<Clock::time_point>* due);
  /// Resets the connection longest beyond the slots, with a red line.
  void resetLongestBeyondSlots();
  /// Reads what `conn` has sent and acts on its complete lines.
  void readFrom(Connection& conn);
  /// Acts on `conn`'s buffered lines in order, until its queue is full or a run
  /// line finds no room; closes its socket once it has read them all and its
  /// client's end of input.
  void serveLines(Connection& conn);
  /// Whether `conn`'s held back lines may be served now.
  bool mayServeHeldLines(const Connection& conn) const;
  /// Serves the lines held back that have room again.
  void serveHeldBackLines();
  /// Whether a run line of `conn` may be queued now.
  bool roomForRun(const Connection& conn) const;
  void queueRun(Connection& conn, std::string_view payload);
  /// Drops `conn`'s run lines not started yet, the one it holds back included;
  /// returns how many.
  size_t dropWaitingRuns(Connection& conn);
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
  /// With every slot taken: the connection to close for one that waits with a
  /// run line, or when one will be idle long enough.
  Connection* longestIdle(Clock::time_point now, std::optional<Clock::time_point>* due);
  /// Ends `conn`'s input unread and closes its socket (the listener's choice).
  void endInput(Connection& conn);
  /// Closes `conn`'s socket once all it sent is read: its client sees the end of stream.
  static void endReading(Connection& conn);
  /// Removes the connections that neither read nor run any more.
  void removeFinished();
  size_t slotsTaken() const;
  size_t connectionsBeyondSlots() const;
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
  std::list<Connection> connections_;  // in the order they were accepted
  std::deque<Connection*> waitingForThread_;
  size_t runsGoing_ = 0;
  size_t waitingRuns_ = 0;       // queued run lines of every connection
  size_t waitingRunBytes_ = 0;   // and their payload bytes
  std::optional<Clock::time_point> threadRetryAt_;  // set while the system refuses script threads
  bool threadsRefused_ = false;                     // the last start was refused, and said so
  NoticePace webRequestNotices_{kWebRequestNoticeInterval};
  NoticePace connectionsFullNotices_{kConnectionsFullNoticeInterval};
};
