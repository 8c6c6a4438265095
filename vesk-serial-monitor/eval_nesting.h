// How deep evaluations nest on the running thread, shared by the evaluator's
// files: the limit, the counter and the guard that counts one level.
#pragma once

/// How deep evaluations may nest on one thread (nested lists, macro calls,
/// INCLUDE chains). Deeper than this, the thread's run prints a message and
/// unwinds, long before the stack would overflow: an unoptimised build with
/// AddressSanitizer needs about 2 KiB per level at most (INCLUDE chains), so the
/// limit stays under 2 MiB of the 8 MiB that threads get by default.
inline constexpr int kMaxEvalDepth = 1000;

/// Nesting of eval on this thread. Once the limit is crossed, every eval on the
/// thread yields the empty value until the outermost one returns, so the whole
/// run unwinds instead of carrying on from half-finished forms.
struct EvalNesting {
  int depth = 0;
  bool exceeded = false;
};
extern thread_local constinit EvalNesting evalNesting;

/// Prints the nesting-limit message; out of line, as it comes once per run at most.
void reportTooDeep();

/// Counts one level of eval for as long as it lives.
class NestingGuard {
 public:
  NestingGuard() {
    if (++evalNesting.depth > kMaxEvalDepth && !evalNesting.exceeded) {
      evalNesting.exceeded = true;
      reportTooDeep();
    }
  }
  ~NestingGuard() {
    if (--evalNesting.depth == 0) evalNesting.exceeded = false;
  }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  bool allowed() const { return !evalNesting.exceeded; }
};
