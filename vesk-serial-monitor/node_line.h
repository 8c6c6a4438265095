// What a line from the node is: an event, a reply for the node link's waits, or
// log text; and what an event line says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The kind of one trimmed line from the node, by the first rule that fits.
enum class NodeLineKind {
  Event,  ///< begins "EVT:" or "EVT_A:", whatever else it holds
  Reply,  ///< exactly "ACK", holds a ":" or begins "("
  Log,    ///< any other text
  Empty,
};

NodeLineKind sortNodeLine(std::string_view line);

/// A well-formed event line: its key (type and pin joined) and its value.
struct NodeEvent {
  std::string key;
  int64_t value;
};

/// The event of an event line that splits into exactly four ":" fields.
std::optional<NodeEvent> parseEventLine(std::string_view line);

/// The name of the variable in the top scope that holds the event's last value.
std::string eventVariable(const std::string& key);
