// The control port's check of whose process connects.
#include "peer_admission.h"

#include "monitor_texts.h"
#include "state.h"

// Admits a control-port connection unless the kernel's socket table shows its far end held by a
// user other than the monitor's own and root. An endpoint error or an unknown user also admits. A
// refusal posts a paced red line, and closeWithReset's zero-timeout linger makes close send a
// reset.
bool PeerAdmission::admits(const asio::ip::tcp::socket& socket) {
  asio::error_code localError, remoteError;
  const asio::ip::tcp::endpoint local = socket.local_endpoint(localError);
  const asio::ip::tcp::endpoint remote = socket.remote_endpoint(remoteError);
  if (localError || remoteError) return true;  // already gone: what it sent is still served
  const std::optional<uid_t> user = socketTable_.peerUserId(local, remote);
  if (!user || *user == ownUser_ || *user == 0) return true;
  noteRefusal(*user);
  return false;
}

void PeerAdmission::noteRefusal(uid_t user) {
  if (refusalNotices_.due()) listenerNotices.postRed(fmt::sprintf(texts::kControlPeerRefused, user));
}

void closeWithReset(asio::ip::tcp::socket& socket) {
  asio::error_code ignored;
  socket.set_option(asio::socket_base::linger(true, 0), ignored);
  socket.close(ignored);
}
