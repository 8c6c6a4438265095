// The serial readers: the one thread that reads the node's lines and sorts them
// into events, replies and node log lines.
#pragma once

#include <chrono>
#include <cstddef>

class EventMacros;
class SerialLink;

/// Console mode's reader; returns at once when no port is open.
void rxThread();
/// IPC mode's reader: the same sorting, hardware events as JSON lines.
void ipcSerialReader();

/// Distinct event keys that no hook names a reader keeps a variable for; an
/// event with a new such key beyond them is dropped. A hooked key is always
/// taken. A board has some tens of pins and a few kinds of event, so this
/// leaves a wide margin.
inline constexpr size_t kMaxEventKeys = 1024;
/// The longest event key (event kind and pin) that no hook names a reader takes.
inline constexpr size_t kMaxEventKeyBytes = 64;
/// Console mode says at most once in this time that events were dropped.
inline constexpr std::chrono::seconds kDroppedEventNoticePause{1};

/// Where the reader's events and log text go.
enum class ReaderMode { Console, Ipc };
/// The loop behind both readers: reads link until its stream ends or fails,
/// dropping any over-long line and unhooked events beyond the key bounds, starting
/// hooked event macros through macros. In console mode the end of the link is
/// told in one red line.
void readNodeLines(SerialLink& link, ReaderMode mode, EventMacros& macros);
