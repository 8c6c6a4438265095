// The control port's check of whose process connects.
#include "peer_admission.h"

#include "coloured_line.h"
#include "monitor_texts.h"
#include "state.h"

bool PeerAdmission::admits(const asio::ip::tcp::socket& socket) {
  asio::error_code localError, remoteError;
  const asio::ip::tcp::endpoint local = socket.local_endpoint(localError);
  const asio::ip::tcp::endpoint remote = socket.remote_endpoint(remoteError);
  std::optional<uid_t> user;
  if (!localError && !remoteError) user = socketTable_.peerUserId(local, remote);
  if (user && (*user == ownUser_ || *user == 0)) return true;
  noteRefusal(user);
  return false;
}

void PeerAdmission::noteRefusal(std::optional<uid_t> user) {
  const Clock::time_point now = Clock::now();
  if (lastNotice_ && now - *lastNotice_ < kRefusalNoticeInterval) return;
  lastNotice_ = now;
  const std::string text = user ? fmt::sprintf(texts::kControlPeerRefused, *user) : std::string(texts::kControlPeerUnknown);
  listenerNotices.post("\r" + colouredLine(196, text));
}
