// The answer the node still owes to an exchange that ended without it.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>

class SerialLink;

/// Tells whether a reply line is of the kind an exchange waits for.
using ReplyKind = bool (*)(std::string_view);

/// The answer to an exchange whose wait ended (its deadline passed, or a halt
/// ended it) after its frame went out: the node may still send it, and it
/// would answer the next exchange. It stays owed for one more wait of its kind
/// from the moment the exchange ended.
struct OwedAnswer {
  ReplyKind kind = nullptr;  ///< null: nothing is owed
  std::chrono::steady_clock::time_point until;
  /// The port the answer is owed on: a port opened since owes nothing.
  std::weak_ptr<SerialLink> link;
};
