// The IPC mode's output lines.
#include "ipc_lines.h"

#include <nlohmann/json.hpp>

namespace {

using Line = nlohmann::ordered_json;

/// Compact JSON; bytes that are not UTF-8 (node text can hold anything) become U+FFFD.
std::string finish(const Line& line) {
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string ipcReadyLine(std::string_view portName) {
  return finish(Line{{"type", "ready"}, {"msg", "Connected on " + std::string(portName)}});
}

std::string ipcHardwareEventLine(std::string_view key, int64_t value) {
  return finish(Line{{"type", "hardware_event"}, {"pin", std::string(key)}, {"value", value}});
}

std::string ipcCompletionLine() { return finish(Line{{"type", "execution_complete"}}); }
