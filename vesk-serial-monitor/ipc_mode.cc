// The IPC mode: collecting scripts from standard input and reporting as JSON lines.
#include "ipc_mode.h"

#include <fmt/format.h>

#include <iostream>
#include <thread>

#include "ansi.h"
#include "env.h"
#include "ipc_lines.h"
#include "line_reader.h"
#include "open_port.h"
#include "script_run.h"
#include "serial_reader.h"
#include "state.h"

namespace {

constexpr std::string_view kEndMarker = "__KESH_END__";

/// Reads the stream up to and including the next line feed, so a script runs as
/// soon as its end marker arrives rather than when a buffer fills.
size_t readUpToLineFeed(std::streambuf& in, char* buffer, size_t size) {
  size_t n = 0;
  while (n < size) {
    int c = in.sbumpc();
    if (c == std::char_traits<char>::eof()) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  return n;
}

/// The script text collected up to the next end marker.
struct CollectedScript {
  std::string text;
  bool tooLong = false;  // went over kMaxIpcScriptBytes: its text is dropped

  bool empty() const { return text.empty() && !tooLong; }
  void add(const std::string& line) {
    if (tooLong) return;
    if (text.size() + line.size() + 1 > kMaxIpcScriptBytes) {
      tooLong = true;
      std::string().swap(text);
      return;
    }
    text += line;
    text += '\n';
  }
};

/// Runs the collected script, if any, and reports its completion.
void flush(CollectedScript& script) {
  if (script.empty()) return;
  if (script.tooLong) {
    out.write(fmt::format("{}[!] Script longer than {} bytes dropped.{}\n", colour(196), kMaxIpcScriptBytes, kReset));
  } else {
    stopExecution = 0;
    runLISP(script.text);
  }
  script = CollectedScript();
  out.write(ipcCompletionLine());
}

}  // namespace

void ipcStdinLoop(std::istream& r) {
  std::streambuf* in = r.rdbuf();
  LineReader lines([in](char* buffer, size_t size) { return in ? readUpToLineFeed(*in, buffer, size) : 0; });
  CollectedScript script;
  while (std::optional<std::string> line = lines.next()) {
    if (trimSpace(*line) == kEndMarker) {
      flush(script);
    } else {
      script.add(*line);
    }
  }
  flush(script);
}

int runIPCMode(const std::string& pName, unsigned baudRate) {
  std::optional<std::string> chosen = choosePort(pName);
  if (!chosen) return 1;
  if (!openPort(*chosen, baudRate).empty()) return 1;
  globalEnv = NewEnv();
  out.write(ipcReadyLine(*chosen));
  if (port) {
    // The reader blocks in its read until the process ends, which takes it down.
    std::thread(ipcSerialReader).detach();
  }
  ipcStdinLoop(std::cin);
  return 0;
}
