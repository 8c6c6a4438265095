// The IPC mode's output lines: one JSON object each, without spaces, members in
// a fixed order, ended by a line feed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// {"type":"ready","msg":"Connected on <port>"}
std::string ipcReadyLine(std::string_view portName);
/// {"type":"hardware_event","pin":"<key>","value":<value>}
std::string ipcHardwareEventLine(std::string_view key, int64_t value);
/// {"type":"execution_complete"}
std::string ipcCompletionLine();
