// The serial readers: the one thread that reads the node's lines and sorts them
// into events, replies and node log lines.
#pragma once

class EventMacros;
class SerialLink;

/// Console mode's reader; returns at once when no port is open.
void rxThread();
/// IPC mode's reader: the same sorting, hardware events as JSON lines.
void ipcSerialReader();

/// Where the reader's events and log text go.
enum class ReaderMode { Console, Ipc };
/// The loop behind both readers: reads link until its stream ends or fails,
/// dropping any over-long line, starting hooked event macros through macros.
void readNodeLines(SerialLink& link, ReaderMode mode, EventMacros& macros);
