// The serial readers: the one thread that reads the node's lines and sorts them
// into events, replies and node log text.
#pragma once

/// Console mode's reader; returns at once when no port is open.
void rxThread();
/// IPC mode's reader: the same sorting, hardware events as JSON lines.
void ipcSerialReader();
