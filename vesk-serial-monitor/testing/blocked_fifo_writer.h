// A writer blocked on a named pipe, to show that nothing ever opened the pipe
// for reading: the first reader to open it would release the writer.
#pragma once

#include <atomic>
#include <string>
#include <thread>

/// Creates a FIFO at path and opens it for writing on a thread of its own,
/// which blocks until some process opens the FIFO for reading. The FIFO is
/// held by a handle that does not open it, so it may be linked, renamed or
/// removed meanwhile.
class BlockedFifoWriter {
 public:
  explicit BlockedFifoWriter(const std::string& path);
  BlockedFifoWriter(const BlockedFifoWriter&) = delete;
  BlockedFifoWriter& operator=(const BlockedFifoWriter&) = delete;
  /// Releases the writer by opening the FIFO for reading itself, and joins it.
  ~BlockedFifoWriter();

  /// True while no reader has ever opened the FIFO: the writer is still waiting,
  /// and a non-blocking open for writing finds no reader (ENXIO).
  bool neverOpenedForReading() const;

 private:
  /// Opens the FIFO through handle_ with flags.
  int openFifo(int flags) const;

  int handle_ = -1;
  std::atomic<bool> released_{false};
  std::thread writer_;
};
