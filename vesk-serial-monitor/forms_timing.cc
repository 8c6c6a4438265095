// Timing and send-mode forms. The host waits sleep between checks of the halt
// flag, so a waiting script costs no processor time and a halt ends the wait
// within one step.
#include "forms_timing.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "ansi.h"
#include "console.h"
#include "interpreter_texts.h"
#include "node_link.h"
#include "state.h"

namespace {

using Clock = std::chrono::steady_clock;

/// How often DELAY and DLY-US look at their time and the halt flag.
constexpr std::chrono::milliseconds kDelayStep{10};
/// How often AWAIT evaluates its condition.
constexpr std::chrono::milliseconds kAwaitPoll{50};

/// Whole milliseconds since start, truncated.
int64_t elapsedMs(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void printMode(int colourNumber, const char* message) {
  cPrintf("%s%s%s\n", colour(colourNumber), message, kReset);
}

/// DELAY under autopilot: the node records a delay pair in place of a host wait.
void recordDelay(int64_t ms) {
  sendAndWaitForAck("A W 68 0 0");
  sendAndWaitForAck(fmt::format("A D {} 0 0", ms));
}

}  // namespace

Value formDelay(const Form& f) {
  auto ms = f.integer(1);
  if (!ms) return {};
  if (isAutopilot) {
    recordDelay(*ms);
    return {};
  }
  const Clock::time_point start = Clock::now();
  while (elapsedMs(start) < *ms && !runHalted()) std::this_thread::sleep_for(kDelayStep);
  return {};
}

Value formAwait(const Form& f) {
  // The time-out is read once, before the condition is ever evaluated.
  auto timeout = f.integer(2);
  if (!timeout) return {};
  const Clock::time_point start = Clock::now();
  for (;;) {
    if (elapsedMs(start) >= *timeout || runHalted()) return int64_t{0};
    auto condition = f.integer(1);
    if (!condition) return int64_t{0};  // cut short by a halt, as the check above
    if (*condition != 0) return int64_t{1};
    std::this_thread::sleep_for(kAwaitPoll);
  }
}

Value formDlyUs(const Form& f) {
  auto us = f.integer(1);
  if (!us) return {};
  const int64_t ns = static_cast<int64_t>(static_cast<uint64_t>(*us) * 1000u);
  if (ns <= 0) return {};
  // Short sleeps end on time; long ones end at a halt within one step.
  const Clock::time_point start = Clock::now();
  const std::chrono::nanoseconds length(ns);
  for (auto left = length; left.count() > 0 && !runHalted(); left = length - (Clock::now() - start)) {
    std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(left, kDelayStep));
  }
  return {};
}

// Each mode flag changes before its command goes out, so the commands after a
// BEGIN already travel in the new mode.

Value formBatchBegin(const Form&) {
  isBatching = true;
  printMode(226, texts::kBatchOn);
  return {};
}

Value formBatchEnd(const Form&) {
  isBatching = false;
  sendWithCRC("Q Q 0 0 0");
  printMode(226, texts::kBatchOff);
  return {};
}

Value formAutopilotBegin(const Form&) {
  isAutopilot = true;
  sendAndWaitForAck("A C 0 0 0");
  printMode(201, texts::kAutopilotOn);
  return {};
}

Value formAutopilotEnd(const Form&) {
  isAutopilot = false;
  sendAndWaitForAck("A E 1 0 0");
  printMode(226, texts::kAutopilotOff);
  return {};
}
