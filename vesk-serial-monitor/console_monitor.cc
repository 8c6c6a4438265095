// Console monitor start-up and the console loop.
#include "console_monitor.h"

#include <unistd.h>

#include <optional>
#include <thread>

#include "coloured_line.h"
#include "control_port.h"
#include "env.h"
#include "interrupt_watcher.h"
#include "line_reader.h"
#include "monitor_texts.h"
#include "open_port.h"
#include "process_end.h"
#include "prompt.h"
#include "reference_manual.h"
#include "script_run.h"
#include "serial_reader.h"
#include "state.h"
#include "thread_start.h"

namespace {

constexpr int kRed = 196;
constexpr int kYellow = 226;
constexpr int kGreen = 46;
constexpr int kCyan = 51;
constexpr int kDarkGreen = 28;
constexpr int kMagenta = 201;

void printBanner() {
  out.write(texts::kClearScreen);
  std::string banner = colour(kGreen) + kBold;
  banner.append(texts::kBannerArt).append(kReset).append("\n");
  out.write(banner);
}

/// The port name to open, or nullopt (after the abort message) when "auto" finds none.
std::optional<std::string> resolvePortName(const std::string& requested) {
  if (requested != "auto") return requested;
  out.write(colour(kDarkGreen) + std::string(texts::kScanning) + kReset);
  std::optional<std::string> chosen = choosePort(requested);
  if (!chosen) {
    out.write("\n" + colouredLine(kRed, texts::kNoTargets) + colouredLine(kRed, texts::kAutoFoundNoBoard));
    return std::nullopt;
  }
  out.write(colouredLine(kGreen, std::string(texts::kLockAcquired) + *chosen));
  return chosen;
}

void startBesideTheLoop() {
  // Both live as long as the process; it ends through endProcess, never by unwinding.
  auto* controlPort = new ControlPort();
  controlPort->start();
  if (std::optional<std::thread> reader = tryStartThread(rxThread)) {
    reader->detach();
  } else {
    reportThreadRefused(texts::kWhatSerialReader);
  }
}

void reportDroppedConsoleLine() {
  out.write(colouredLine(kRed, fmt::sprintf(texts::kConsoleLineDropped, kMaxLineBytes)));
  printPrompt();
}

/// Leaves the calling thread asleep for the rest of the process, which the
/// other threads end (the interrupt watcher, on a signal).
[[noreturn]] void sleepUntilProcessEnds() {
  for (;;) ::pause();
}

// Standard input that has ended (end of a pipe, Ctrl-D, a read error) is never
// read again: the monitor says so once and serves its node and control port on.
[[noreturn]] void consoleLoop() {
  LineReader reader = fdLineReader(STDIN_FILENO, reportDroppedConsoleLine);
  for (;;) {
    printPrompt();
    std::optional<std::string> line = reader.next();
    if (!line) break;
    handleConsoleLine(*line);
  }
  out.write(colouredLine(kYellow, texts::kInputEnded));
  sleepUntilProcessEnds();
}

}  // namespace

void handleConsoleLine(std::string_view line) {
  std::string_view trimmed = trimSpace(line);
  if (trimmed.empty()) return;
  if (trimmed == "exit") {
    out.write(colouredLine(kYellow, texts::kTerminating));
    endProcess(0);
  }
  if (trimmed == "help") {
    printHelp();
    return;
  }
  size_t space = trimmed.find(' ');
  if (space != std::string_view::npos && trimmed.substr(0, space) == "run") {
    stopExecution.clear();
    executeFile(std::string(trimmed.substr(space + 1)));
    return;
  }
  std::optional<Value> result = runInlineText(trimmed);
  if (result && !result->isEmpty()) out.write(colouredLine(kMagenta, std::string(texts::kEcho) + textOf(*result)));
}

int runConsoleMonitor(const std::string& portName, int64_t baud) {
  startInterruptWatcher();
  printBanner();
  std::optional<std::string> chosen = resolvePortName(portName);
  if (!chosen) return 1;
  std::string error = openPort(*chosen, static_cast<unsigned>(baud));
  if (!error.empty()) {
    out.write(colouredLine(kRed, fmt::sprintf(texts::kUplinkFailed, error)));
    return 1;
  }
  out.write(colouredLine(kCyan, fmt::sprintf(texts::kLinkEstablished, baud)));
  out.write(colouredLine(kDarkGreen, texts::kHint));
  globalEnv = NewEnv();
  startBesideTheLoop();
  consoleLoop();
}
