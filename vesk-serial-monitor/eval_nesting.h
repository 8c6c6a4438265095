// How deep evaluations nest on the running thread, shared by the evaluator's
// files: the limit, the counter and the guard that counts one level.
#pragma once

/// How deep evaluations may nest on one thread (nested lists, macro calls,
/// INCLUDE chains). Deeper than this, the thread's run prints a message and
/// unwinds, long before the stack would overflow. Stack measured per level:
/// in a Release build about 0.3 KiB for macro recursion (a call, its IF and
/// its +, three levels) and 0.55 KiB for INCLUDE chains (IF, DO and INCLUDE in
/// each file); in an unoptimised build with AddressSanitizer and UBSan about
/// 2.4 KiB for nested lists, 2.6 KiB for macro recursion and 2.1 KiB for
/// INCLUDE chains. So the limit stays under 3 MiB of the 8 MiB that threads
/// get by default. Measure again when a call scope or a form's frame grows.
inline constexpr int kMaxEvalDepth = 1000;

/// Nesting of eval on this thread. Once the limit is crossed, every eval on the
/// thread yields the empty value until the outermost one returns, so the whole
/// run unwinds instead of carrying on from half-finished forms.
struct EvalNesting {
  int depth = 0;
  bool exceeded = false;
};
/// The interpreter is linked into programs, never into shared libraries, so
/// the counter sits at a fixed offset from the thread pointer.
extern thread_local constinit EvalNesting evalNesting [[gnu::tls_model("local-exec")]];

/// Prints the nesting-limit message; out of line, as it comes once per run at most.
void reportTooDeep();

/// Starts the unwinding once the level counted last lies beyond the limit.
inline void noteCrossing() {
  if (evalNesting.depth > kMaxEvalDepth && !evalNesting.exceeded) {
    evalNesting.exceeded = true;
    reportTooDeep();
  }
}

/// Counts one level of eval for as long as it lives, leaving the limit to the
/// caller: a level at or near the limit shows in evalNesting.
class LevelCount {
 public:
  LevelCount() { ++evalNesting.depth; }
  ~LevelCount() {
    if (--evalNesting.depth == 0) evalNesting.exceeded = false;
  }
  LevelCount(const LevelCount&) = delete;
  LevelCount& operator=(const LevelCount&) = delete;
};

/// Counts one level of eval for as long as it lives, and the crossing of the limit.
class NestingGuard {
 public:
  NestingGuard() { noteCrossing(); }
  bool allowed() const { return !evalNesting.exceeded; }

 private:
  LevelCount level_;
};
