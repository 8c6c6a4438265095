// Who may use the control port: processes of the monitor's own user, and root.
// Any other connection is closed unread, with a red line on the console.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <asio/ip/tcp.hpp>

#include <chrono>
#include <optional>

#include "peer_user.h"

/// At most one red line about refused control-port connections in this time,
/// so a flood of them cannot flood the console too.
inline constexpr std::chrono::seconds kRefusalNoticeInterval{1};

/// Decides, right after accept, whether a control-port connection is served.
/// Belongs to the listener thread.
class PeerAdmission {
 public:
  /// True when the process at the far end of `socket` belongs to this
  /// process's user or to root. False when it belongs to anyone else or its
  /// user cannot be found, after a red line naming the refused user id (unless
  /// one was shown less than kRefusalNoticeInterval ago).
  bool admits(const asio::ip::tcp::socket& socket);

 private:
  using Clock = std::chrono::steady_clock;

  void noteRefusal(std::optional<uid_t> user);

  const uid_t ownUser_ = ::geteuid();
  SocketTable socketTable_;
  std::optional<Clock::time_point> lastNotice_;
};
