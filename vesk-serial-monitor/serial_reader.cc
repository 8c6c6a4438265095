// The serial readers: sorting the node's lines, setting event variables and
// starting event macros.
#include "serial_reader.h"

#include <fmt/format.h>

#include "ansi.h"
#include "env.h"
#include "ipc_lines.h"
#include "line_reader.h"
#include "node_line.h"
#include "prompt.h"
#include "serial_link.h"
#include "state.h"

namespace {

// The reader's console texts.
std::string triggeringMessage(const std::string& macro) {
  return fmt::format("\r{}{}[EVENT] Triggering Background Macro: {}{}\n", colour(226), kBold, macro, kReset);
}
std::string skippedMessage(const std::string& macro) {
  return fmt::format("\r{}[EVENT] Skipped Background Macro: {} ({} already running){}\n", colour(226), macro,
                     kMaxEventMacros, kReset);
}
std::string logMessage(std::string_view text) {
  return fmt::format("\r{}[HW] {}{}\n", colour(28), text, kReset);
}
std::string droppedLineMessage() {
  return fmt::format("\r{}[!] Node line longer than {} bytes dropped.{}\n", colour(196), kMaxLineBytes, kReset);
}

void startHookedMacro(const std::string& key, ReaderMode mode, EventMacros& macros) {
  std::optional<std::string> macro = eventHooks.find(key);
  if (!macro) return;
  if (mode == ReaderMode::Console) out.write(triggeringMessage(*macro));
  // In IPC mode standard output carries IPC lines only, so a skipped run stays silent there.
  if (!macros.start(*macro) && mode == ReaderMode::Console) out.write(skippedMessage(*macro));
}

void handleEvent(std::string_view line, ReaderMode mode, EventMacros& macros) {
  if (std::optional<NodeEvent> event = parseEventLine(line)) {
    if (globalEnv) globalEnv->setOwnVar(eventVariable(event->key), event->value);
    if (mode == ReaderMode::Ipc) out.write(ipcHardwareEventLine(event->key, event->value));
    startHookedMacro(event->key, mode, macros);
  }
  if (mode == ReaderMode::Console) printPrompt();
}

void handleLog(std::string_view line, ReaderMode mode) {
  if (mode != ReaderMode::Console) return;
  out.write(logMessage(line));
  printPrompt();
}

// IPC mode says nothing: wrapper programs read its standard output line by line.
void reportDroppedLine(ReaderMode mode) {
  if (mode != ReaderMode::Console) return;
  out.write(droppedLineMessage());
  printPrompt();
}

/// Runs a reader on the open port; the reader keeps the link alive while it reads.
void readOpenPort(ReaderMode mode) {
  std::shared_ptr<SerialLink> link = port;
  if (link) readNodeLines(*link, mode, eventMacros);
}

}  // namespace

void readNodeLines(SerialLink& link, ReaderMode mode, EventMacros& macros) {
  // One over-long line (junk, or a board that never ends its line) is dropped;
  // the link lives on.
  LineReader lines([&link](char* buffer, size_t size) { return link.read(buffer, size); },
                   [mode] { reportDroppedLine(mode); });
  while (std::optional<std::string> raw = lines.next()) {
    std::string_view line = trimSpace(*raw);
    switch (sortNodeLine(line)) {
      case NodeLineKind::Event:
        handleEvent(line, mode, macros);
        break;
      case NodeLineKind::Reply:
        // A full queue gives up its oldest line, so the reader never blocks here.
        // A line that trimming left whole moves on without a copy.
        hwRxChan.push(line.size() == raw->size() ? std::move(*raw) : std::string(line));
        break;
      case NodeLineKind::Log:
        handleLog(line, mode);
        break;
      case NodeLineKind::Empty:
        break;
    }
  }
}

void rxThread() { readOpenPort(ReaderMode::Console); }

void ipcSerialReader() { readOpenPort(ReaderMode::Ipc); }
