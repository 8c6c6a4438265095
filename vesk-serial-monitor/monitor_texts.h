// Texts that the console monitor, the control port, the one-shot clients and
// the HEX builder show, gathered so they can be read and compared as a whole.
#pragma once

#include <string_view>

namespace texts {

// Escape bytes written to the terminal as they stand; like every string_view text in this
// namespace, it holds no printf placeholder.
inline constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
// Each "\\" in the art prints as one backslash, so the rows line up only as printed, not as
// written here; the art begins and ends with a line break.
inline constexpr std::string_view kBannerArt =
    "\n"
    "      __ __    ______   _____    __  __       __        ____   _____    ____\n"
    "     / //_/   / ____/  / ___/   / / / /      / /       /  _/  / ___/   / __ \\\n"
    "    / ,<     / __/     \\__ \\   / /_/ /      / /        / /    \\__ \\   / /_/ /\n"
    "   / /| |   / /___    ___/ /  / __  /      / /___    _/ /    ___/ /  / ____/\n"
    "  /_/ |_|  /_____/   /____/  /_/ /_/      /_____/   /___/   /____/  /_/\n"
    "     REACTIVE AST ORCHESTRATOR v9.5\n";
// No line break at the end, so what the user types follows on the prompt's own line.
inline constexpr std::string_view kPrompt = "lisp@root:~# ";

// Console monitor start and console words.
inline constexpr std::string_view kScanning = "[*] Scanning hardware telemetry interfaces... ";
inline constexpr std::string_view kNoTargets = "[!] NO TARGETS FOUND. ABORTING.";
inline constexpr std::string_view kAutoFoundNoBoard =
    "[!] UPLINK FAILED: -port auto found no USB serial device (ttyACM*, ttyUSB*, cu.usb*); name the port with -port.";
// Ends in ": ", so the text written after it reads as its value on the same line.
inline constexpr std::string_view kLockAcquired = "LOCK ACQUIRED: ";
// From here on, every const char* text holds printf placeholders (%s, %d, %u) and every
// string_view text holds none. A new text should keep that split, its arguments must match its
// placeholders in number and type, and a literal percent sign in a const char* text needs "%%".
inline constexpr const char* kUplinkFailed = "[!] UPLINK FAILED: %s";
inline constexpr const char* kLinkEstablished = "[SYS] Secure link established to node at %d baud.";
inline constexpr std::string_view kHint = "Type 'help' for the LISP OS manual. Type 'exit' to sever link.";
inline constexpr std::string_view kTerminating = "[SYS] Terminating link.";
inline constexpr std::string_view kEcho = "=> ";
// The %d is the byte limit, not the length of the dropped line.
inline constexpr const char* kConsoleLineDropped = "[!] Console line longer than %d bytes dropped.";
// Starts with a line break, so it does not run on after a line already begun on the console, such
// as the prompt.
inline constexpr std::string_view kInputEnded =
    "\n[SYS] Console input ended. Serving the node and control port until a signal ends the monitor.";

// Interrupt watcher.
inline constexpr std::string_view kHardKill = "\n\n[SYS] HARD KILL INITIATED. Terminating Daemon.";
// Two leading line breaks, as in kHardKill and kTerminate, leave a blank line between these
// notices and any text already on the console line.
inline constexpr std::string_view kInterrupt =
    "\n\n[SYS] KEYBOARD INTERRUPT: Halting script... (Press Ctrl+C again to exit Monitor)";
inline constexpr std::string_view kTerminate = "\n\n[SYS] TERMINATE SIGNAL: Halting scripts. Terminating Daemon.";

// Threads that could not start, and what was skipped for want of them.
inline constexpr const char* kThreadRefused = "[!] No thread could be started: %s skipped.";
// Each kWhat text names what the %s of kThreadRefused reports as skipped, so it must read as a
// noun before "skipped.", as in "No thread could be started: Ctrl+C watcher skipped.".
inline constexpr std::string_view kWhatEventMacro = "event macro";
inline constexpr std::string_view kWhatHaltRelease = "release of the halt (it stays until the next run)";
inline constexpr std::string_view kWhatSerialReader = "serial reader (node lines are not read)";
inline constexpr std::string_view kWhatSignalWatcher = "Ctrl+C watcher";
inline constexpr std::string_view kWhatControlPort = "control port";

// Control port.
inline constexpr std::string_view kRemoteHalt = "\n[IPC] Remote HALT signal received.";
// Ends in ": ", so the injected text can follow on the same line.
inline constexpr std::string_view kRemoteInjection = "\n[IPC] Remote Injection: ";
inline constexpr const char* kControlLineTooLong = "[!] Control-port line longer than %d bytes dropped.";
// The %d counts whole seconds, as the text says, so a limit held in milliseconds must be converted
// before it is passed in.
inline constexpr const char* kControlLineStalled = "[!] Control-port line not ended within %d s: connection closed.";
// The %d is the number of run lines dropped, not a byte count.
inline constexpr const char* kQueuedRunsDropped = "[IPC] Run lines dropped before they started: %d.";
inline constexpr std::string_view kControlRunWaitsForThread =
    "[!] No thread could be started: control-port run lines wait for one.";
inline constexpr std::string_view kControlWebRequestRefused =
    "[!] Control-port connection closed: it sent a web request (HTTP), which the control port refuses.";
// Two %d in order: first the connections held open, then how many more waited; passing them the
// other way round swaps the numbers shown.
inline constexpr const char* kControlConnectionsFull =
    "[!] Control-port connection reset, its run lines not run: all %d connections were held open and %d more "
    "waited for one. A stop still gets through.";
inline constexpr const char* kNoticesDropped =
    "[!] %d control-port notices dropped while the console took no output.";

// Control-port connections of other users.
inline constexpr const char* kControlPeerRefused =
    "[!] Control-port connection of user id %u refused: only this monitor's user and root may use it.";

// IPC mode.
inline constexpr const char* kIpcScriptTooLong = "[!] Script longer than %d bytes dropped.";
// Unlike kIpcScriptTooLong, the %d here is a limit for each line, and one line over that limit
// drops the whole script.
inline constexpr const char* kIpcLineTooLong = "[!] Script dropped: it holds a line longer than %d bytes.";

// One-shot clients.
inline constexpr std::string_view kFlashNoMonitor =
    "[!] Monitor not running on port 9000. Start 'kesh-orchestrator' first.";
// The port number 9000 is written into these client texts, not filled in by a format.
inline constexpr std::string_view kNoMonitor = "[!] Monitor is not running on port 9000.";
inline constexpr std::string_view kFlashStart = "[SYS] Initiating Standalone Flash Sequence...";
inline constexpr std::string_view kFlashDone =
    "[SUCCESS] Script Burned! Node will run this logic standalone on next boot.";
inline constexpr std::string_view kHaltSent = "[SYS] HALT signal sent to Monitor.";
inline constexpr std::string_view kInjected = "[SYS] Script injected into background Monitor.";
// The %d is in seconds. The text says nothing was sent, so it fits only a failure that happens
// before any byte goes out.
inline constexpr const char* kMonitorNotAccepting =
    "[!] Monitor on port 9000 did not accept the connection within %d s (busy or suspended). Nothing was sent.";
inline constexpr std::string_view kMonitorRefused =
    "[!] Monitor on port 9000 refused or closed the connection before reading it: it serves only its own user and "
    "root (its console names the refused user id), or all its connections were taken.";
inline constexpr std::string_view kMonitorEnded =
    "[!] Monitor on port 9000 closed the connection before reading it and no longer listens: it has ended.";
inline constexpr std::string_view kMonitorHasNotRead =
    "[--] Monitor on port 9000 has not read what was sent yet (busy or suspended); it will act on it when it goes "
    "on.";
// First %d: the length the control-port line would have; second %d: the most the monitor takes.
inline constexpr const char* kControlLineTooLongToSend =
    "[!] Script path or program too long: its control-port line would be %d bytes, and the monitor takes at most "
    "%d. Nothing was sent.";
inline constexpr std::string_view kPathLineBreak =
    "[!] Script path holds a line break; a control-port line cannot carry it. Nothing was sent.";
// The %s carries the reason the path could not be made absolute.
inline constexpr const char* kPathNotAbsolute = "[!] Script path cannot be made absolute: %s. Nothing was sent.";

// HEX builder.
inline constexpr const char* kBuilding = "\n[COMPILER] Building %s to .hex...";
// The %d is the byte limit, as in the other "longer than" and "larger than" texts.
inline constexpr const char* kHexScriptTooLarge = "[!] Not built: script file larger than %d bytes.";
// Ends in ": ", so the text written after it follows on the same line.
inline constexpr std::string_view kHexWritten = "[SYS] Binary Hex artifact generated: ";
inline constexpr std::string_view kHexWriteFailed = "[!] Failed to write hex artifact.";

}  // namespace texts
