// The serial readers: sorting the node's lines, setting event variables and
// starting event macros.
#include "serial_reader.h"

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <unordered_set>

#include "ansi.h"
#include "env.h"
#include "ipc_lines.h"
#include "line_reader.h"
#include "monitor_texts.h"
#include "node_line.h"
#include "notice_pace.h"
#include "prompt.h"
#include "serial_link.h"
#include "state.h"
#include "thread_start.h"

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
std::string droppedEventsMessage() {
  return fmt::format(
      "\r{}[!] Node events dropped: more than {} event keys that no hook names, or such a key longer than {} bytes.{}\n",
      colour(196), kMaxEventKeys, kMaxEventKeyBytes, kReset);
}
std::string linkLostMessage() {
  return fmt::format("\r{}[!] Serial link lost: node lines are no longer read.{}\n", colour(196), kReset);
}

/// The event keys a reader has stored a variable for. Keys that no ON-EVENT or
/// ON-CHANGE hooked are bounded in number and length, so junk from the node
/// cannot grow the top scope without end; a hooked key is always taken, also
/// when it was first seen (and dropped) before its hook came, so junk never
/// crowds out an event the user armed. Says in console mode, at most once a
/// second, that events were dropped.
class EventKeys {
 public:
  explicit EventKeys(ReaderMode mode) : mode_(mode) {}

  /// True when the event may be taken: its key is known, hooked, or new and
  /// within the bounds.
  bool admit(const std::string& key) {
    if (keys_.contains(key)) return true;  // the usual case: one look-up
    // Hooked keys are as many as the hook table holds, so they need no bound here.
    if (eventHooks.contains(key)) {
      keys_.insert(key);
      return true;
    }
    if (key.size() <= kMaxEventKeyBytes && keysWithoutHook_ < kMaxEventKeys) {
      keys_.insert(key);
      ++keysWithoutHook_;
      return true;
    }
    reportDropped();
    return false;
  }

 private:
  void reportDropped() {
    if (mode_ != ReaderMode::Console) return;
    if (droppedNotices_.due()) out.write(droppedEventsMessage());
  }

  const ReaderMode mode_;
  std::unordered_set<std::string> keys_;
  size_t keysWithoutHook_ = 0;  // keys taken while no hook named them
  NoticePace droppedNotices_{kDroppedEventNoticePause};
};

void startHookedMacro(const std::string& key, ReaderMode mode, EventMacros& macros) {
  std::optional<std::string> macro = eventHooks.find(key);
  if (!macro) return;
  if (mode == ReaderMode::Console) out.write(triggeringMessage(*macro));
  EventMacros::Start started = macros.start(*macro);
  // In IPC mode standard output carries IPC lines only, so a skipped run stays silent there.
  if (mode != ReaderMode::Console) return;
  if (started == EventMacros::Start::LimitReached) out.write(skippedMessage(*macro));
  if (started == EventMacros::Start::NoThread) reportThreadRefused(texts::kWhatEventMacro);
}

void handleEvent(std::string_view line, ReaderMode mode, EventMacros& macros, EventKeys& keys) {
  std::optional<NodeEvent> event = parseEventLine(line);
  if (event && keys.admit(event->key)) {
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
  EventKeys keys(mode);
  while (std::optional<std::string> raw = lines.next()) {
    std::string_view line = trimSpace(*raw);
    switch (sortNodeLine(line)) {
      case NodeLineKind::Event:
        handleEvent(line, mode, macros, keys);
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
  if (mode == ReaderMode::Console) {
    out.write(linkLostMessage());
    printPrompt();
  }
}

void rxThread() { readOpenPort(ReaderMode::Console); }

void ipcSerialReader() { readOpenPort(ReaderMode::Ipc); }
