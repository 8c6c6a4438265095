// What belongs to the run going on this thread: the halt word it started under
// and its loop control. A thread runs one script, console line or event macro
// at a time; INCLUDE runs its file inside the run that includes it.
#pragma once

#include <cstdint>

#include "eval_nesting.h"
#include "state.h"

struct RunState {
  /// stopExecution's word when the run started (HaltFlag::runStart).
  uint64_t haltStart = 0;
  /// Raised by BREAK and CONTINUE; consumed by this run's next loop that looks.
  bool breakLoop = false;
  bool continueLoop = false;
};
/// Reached at a fixed thread offset, as evalNesting is: the interpreter looks
/// at it at every step.
extern thread_local constinit RunState thisRun [[gnu::tls_model("local-exec")]];

/// True once a halt came after this thread's run started, or the run started
/// under a raised flag.
inline bool runHalted() { return stopExecution.word() != thisRun.haltStart; }

/// Marks the start of a run on this thread for as long as it lives: the
/// outermost program text on the thread starts a run, nested ones (INCLUDE)
/// belong to the run around them.
class RunScope {
 public:
  RunScope() {
    if (evalNesting.depth == 0) thisRun = RunState{stopExecution.runStart()};
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
};
