// The IPC mode: collecting scripts from standard input and reporting as JSON lines.
#include "ipc_mode.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <iostream>
#include <optional>
#include <thread>

#include "coloured_line.h"
#include "env.h"
#include "ipc_lines.h"
#include "line_reader.h"
#include "monitor_texts.h"
#include "open_port.h"
#include "script_run.h"
#include "serial_reader.h"
#include "state.h"
#include "thread_start.h"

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
class CollectedScript {
 public:
  bool empty() const { return text_.empty() && !dropped_; }

  void add(const std::string& line) {
    if (dropped_) return;
    // The line feed that ends the line counts: it is part of the text that runs.
    if (text_.size() + line.size() + 1 > kMaxIpcScriptBytes) {
      drop(fmt::sprintf(texts::kIpcScriptTooLong, kMaxIpcScriptBytes));
      return;
    }
    text_ += line;
    text_ += '\n';
  }

  /// The reader dropped a line of this script: the script is dropped whole.
  void holdsOverlongLine() {
    if (!dropped_) drop(fmt::sprintf(texts::kIpcLineTooLong, kMaxLineBytes));
  }

  /// Runs the script, or says why it was dropped, and reports its completion.
  void flush() {
    if (empty()) return;
    if (dropped_) {
      out.write(colouredLine(196, *dropped_));
    } else {
      stopExecution.clear();
      runInlineText(text_);
    }
    *this = CollectedScript();
    out.write(ipcCompletionLine());
  }

 private:
  void drop(std::string reason) {
    dropped_ = std::move(reason);
    std::string().swap(text_);
  }

  std::string text_;
  std::optional<std::string> dropped_;  // why the script will not run
};

}  // namespace

void ipcStdinLoop(std::istream& r) {
  std::streambuf* in = r.rdbuf();
  CollectedScript script;
  LineReader lines([in](char* buffer, size_t size) { return in ? readUpToLineFeed(*in, buffer, size) : 0; },
                   [&script] { script.holdsOverlongLine(); });
  while (std::optional<std::string> line = lines.next()) {
    if (trimSpace(*line) == kEndMarker) {
      script.flush();
    } else {
      script.add(*line);
    }
  }
  script.flush();
}

int runIPCMode(const std::string& pName, unsigned baudRate) {
  std::optional<std::string> chosen = choosePort(pName);
  if (!chosen) return 1;
  if (!openPort(*chosen, baudRate).empty()) return 1;
  globalEnv = NewEnv();
  out.write(ipcReadyLine(*chosen));
  if (port) {
    // The reader blocks in its read until the process ends, which takes it down.
    if (std::optional<std::thread> reader = tryStartThread(ipcSerialReader)) {
      reader->detach();
    } else {
      reportThreadRefused(texts::kWhatSerialReader);
    }
  }
  ipcStdinLoop(std::cin);
  return 0;
}
