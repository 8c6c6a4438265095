// Waiting, up to a deadline, for a descriptor to have something to read.
#pragma once

#include <chrono>

/// True once fd has something to read (an end of stream included); false when
/// deadline passes first or the wait fails. A signal does not end the wait.
bool waitReadable(int fd, std::chrono::steady_clock::time_point deadline);
