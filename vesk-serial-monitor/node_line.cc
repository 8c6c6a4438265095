// Sorting the node's lines and reading event lines.
#include "node_line.h"

#include <array>

#include "reply_value.h"

// The event prefixes are tested first, so "EVT:D:2" is an Event despite its colons, while
// "EVT_X:1:2:3" matches neither prefix and is a Reply because it holds a colon.
NodeLineKind sortNodeLine(std::string_view line) {
  if (line.starts_with("EVT:") || line.starts_with("EVT_A:")) return NodeLineKind::Event;
  if (line == "ACK" || line.find(':') != std::string_view::npos || line.starts_with('(')) return NodeLineKind::Reply;
  return line.empty() ? NodeLineKind::Empty : NodeLineKind::Log;
}

// A fifth field fails before it is stored, and field 0 is never checked. For example, "EVT:D:2:1"
// gives the key "D2" and a value read from "1".
std::optional<NodeEvent> parseEventLine(std::string_view line) {
  std::array<std::string_view, 4> fields;
  size_t count = 0;
  for (;;) {
    size_t colon = line.find(':');
    if (count == fields.size()) return std::nullopt;
    fields[count++] = line.substr(0, colon);
    if (colon == std::string_view::npos) break;
    line.remove_prefix(colon + 1);
  }
  if (count != fields.size()) return std::nullopt;
  return NodeEvent{std::string(fields[1]) + std::string(fields[2]), replyValue(fields[3])};
}

std::string eventVariable(const std::string& key) { return key + "_VAL"; }
