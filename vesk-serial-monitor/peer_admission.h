// Who may use the control port: every connection, except one whose process is
// found to belong to another user than the monitor's and root. Such a
// connection is closed unread, by a reset, with a red line on the console.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <asio/ip/tcp.hpp>

#include <chrono>

#include "notice_pace.h"
#include "peer_user.h"

/// At most one red line about refused control-port connections in this time,
/// so a flood of them cannot flood the console too.
inline constexpr std::chrono::seconds kRefusalNoticeInterval{1};

/// Decides, right after accept, whether a control-port connection is served.
/// Belongs to the listener thread.
class PeerAdmission {
 public:
  /// False when the process at the far end of `socket` is found to belong to
  /// another user than this process's and root, after a red line naming that
  /// user id (unless one was shown less than kRefusalNoticeInterval ago). True
  /// otherwise, also when the far end's user cannot be found: a client that
  /// wrote its lines and closed before the lookup leaves no owner behind.
  bool admits(const asio::ip::tcp::socket& socket);

 private:
  void noteRefusal(uid_t user);

  const uid_t ownUser_ = ::geteuid();
  SocketTable socketTable_;
  NoticePace refusalNotices_{kRefusalNoticeInterval};
};

/// Closes a refused connection with a reset in place of an end of stream, so
/// its client can tell a refusal from being served.
void closeWithReset(asio::ip::tcp::socket& socket);
