// Tests of the timing and send-mode forms: host waits in real time, and the
// send modes against the fake node through the real serial link.
#include "forms_timing.h"

#include <gtest/gtest.h>

#include <thread>

#include "script_run.h"
#include "state.h"
#include "testing/node_session.h"
#include "testing/timed.h"
#include "testing/script_harness.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

// Each case runs its script in a new harness and checks both the printed value and that the run
// took at least atLeast but less than 500 ms more. Negative waits and missing arguments give nil
// without waiting, while AWAIT of a false condition gives 0 only after its full time-out.
TEST(TimingForms, HostWaits) {
  struct Case {
    const char* script;
    const char* value;
    Clock::duration atLeast;
  } cases[] = {
      {"(DELAY 0)", "<nil>", 0ms},
      {"(DELAY -5)", "<nil>", 0ms},
      {"(DELAY 25)", "<nil>", 25ms},
      {"(BATCH-BEGIN) (DELAY 25)", "<nil>", 25ms},  // batch mode does not change DELAY
      {"(DLY-US 1500)", "<nil>", 1500us},
      {"(DLY-US -3)", "<nil>", 0ms},
      {"(AWAIT 1 1000)", "1", 0ms},
      {"(AWAIT 0 120)", "0", 120ms},
      {"(SET n 0) (AWAIT (SET n (+ n 1)) 0) n", "0", 0ms},  // the time-out is checked first
      {"(DELAY)", "<nil>", 0ms},
      {"(AWAIT 1)", "<nil>", 0ms},
  };
  for (const auto& c : cases) {
    ScriptHarness h;
    ScriptResult result;
    // timed reports the wall time of the whole run, parsing and printing included, which the 500
    // ms margin has to absorb.
    auto took = timed([&] { result = h.run(c.script); });
    EXPECT_EQ(describe(result.value), c.value) << c.script;
    EXPECT_GE(took, c.atLeast) << c.script;
    EXPECT_LT(took, c.atLeast + 500ms) << c.script;
  }
}

// The condition increments n and compares the new value with 0, so it is never true and AWAIT runs
// to its 120 ms time-out; n then counts how often the condition was evaluated.
TEST(TimingForms, AwaitPollsEvery50Ms) {
  ScriptHarness h;
  ScriptResult result = h.run("(SET n 0) (AWAIT (== (SET n (+ n 1)) 0) 120) n");
  // Polls at 0, 50 and 100 ms at the earliest; a fourth is past the time-out.
  EXPECT_GE(intOf(result.value), 1);
  // More than three evaluations within 120 ms would mean the polls come closer than 50 ms apart.
  EXPECT_LE(intOf(result.value), 3);
  // With a time-out of 0 the condition is never evaluated, so LOG prints nothing.
  EXPECT_EQ(h.run("(AWAIT (LOG x) 0)").console, "");
}

// A halt from another thread ends a long wait within one step.
TEST(TimingForms, HaltEndsWaits) {
  for (const char* script : {"(DELAY 60000)", "(AWAIT 0 60000)", "(DLY-US 60000000)"}) {
    ScriptHarness h;
    Clock::time_point raised;
    // The halter sleeps 100 ms so that the run is already inside its wait when the flag goes up.
    std::thread halter([&] {
      std::this_thread::sleep_for(100ms);
      // The time is taken before raising, so ended - raised covers the whole stretch from the halt
      // to the end of the run.
      raised = Clock::now();
      stopExecution.raise();
    });
    ScriptResult result = h.run(script);
    auto ended = Clock::now();
    // Joining before reading raised makes the halter's write to it visible on this thread.
    halter.join();
    EXPECT_GE(ended, raised) << script;
    EXPECT_LT(ended - raised, 500ms) << script;
    // The halted run yields nothing, whatever the wait itself gave.
    EXPECT_EQ(describe(result.value), "<nil>") << script;
  }
}

// One harness serves all four runs, so the mode flags one run sets are still there for the next;
// raw includes the colour escape codes.
TEST(TimingForms, ModeMessages) {
  ScriptHarness h;
  EXPECT_EQ(h.run("(BATCH-BEGIN)").raw, "\x1b[38;5;226m[SYS] Bandwidth optimization engaged.\x1b[0m\n");
  EXPECT_TRUE(isBatching);
  EXPECT_EQ(h.run("(BATCH-END)").raw, "\x1b[38;5;226m[SYS] Bandwidth optimization released.\x1b[0m\n");
  EXPECT_EQ(h.run("(AUTOPILOT-BEGIN)").raw, "\x1b[38;5;201m[SYS] Compiling AST to Native RAM...\x1b[0m\n");
  EXPECT_TRUE(isAutopilot);
  EXPECT_EQ(h.run("(AUTOPILOT-END)").raw,
            "\x1b[38;5;226m[SYS] Hardware Tether severed. Autonomous mode armed.\x1b[0m\n");
  // isBatching was already cleared by the BATCH-END run above; this check only shows that it stays
  // cleared after AUTOPILOT-END.
  EXPECT_FALSE(isBatching);
  EXPECT_FALSE(isAutopilot);
}

// Each case runs its scripts against the fake node through the real serial link, then compares
// every frame the node received, in order, and the time the scripts took. silent sets the fake
// node not to answer, which the lower time bounds of the silent cases rely on.
TEST(TimingForms, SendModesOnTheNode) {
  struct Case {
    const char* why;
    Strings scripts;  // run one after another, as separate console lines
    Strings frames;
    bool silent;
    Clock::duration atLeast, below;
  } cases[] = {
      {"batch mode outlives the run; direct commands still wait",
       {"(BATCH-BEGIN)", "(WRITE D 13 1) (TONE 8 440 20)", "(SERVO 9 90)", "(BATCH-END)"},
       {"W D 13 1 0", "T D 8 440 20", "V S 9 90 0", "Q Q 0 0 0"},
       true, 1000ms, 1900ms},
      {"autopilot records output and delays, sends direct commands and reads plain",
       {"(AUTOPILOT-BEGIN) (WRITE D 13 1) (DELAY 500) (SERVO 9 90) (READ D 7) (DLY-US 1500)",
        "(TONE 8 440 20) (I2C-WRITE 104 0 7) (PULSE 13 2 5) (WRITE \"\" 4 0) (AUTOPILOT-END) (WRITE D 13 0)"},
       {"A C 0 0 0", "A W 87 68 13", "A D 1 0 0", "A W 68 0 0", "A D 500 0 0", "V S 9 90 0", "R D 7 0",
        "A W 84 68 8", "A D 440 20 0", "A W 73 87 104", "A D 0 7 0", "A W 83 68 13", "A D 2 5 0",
        "A W 87 0 4", "A D 0 0 0", "A E 1 0 0", "W D 13 0 0"},
       false, 0ms, 450ms},
      {"autopilot wins over batch mode",
       {"(BATCH-BEGIN) (AUTOPILOT-BEGIN) (WRITE D 13 1) (AUTOPILOT-END) (BATCH-END)"},
       {"A C 0 0 0", "A W 87 68 13", "A D 1 0 0", "A E 1 0 0", "Q Q 0 0 0"},
       false, 0ms, 900ms},
      {"every autopilot command is awaited, each after the answer the one before still owes",
       {"(AUTOPILOT-BEGIN) (DELAY 10)"},
       {"A C 0 0 0", "A W 68 0 0", "A D 10 0 0"},
       true, 5000ms, 5900ms},
  };
  for (const auto& c : cases) {
    NodeSession s;
    s.node.setSilent(c.silent);
    auto took = timed([&] {
      // The scripts run one after another through runLISP, so a mode that one line begins carries
      // into the next.
      for (const std::string& script : c.scripts) runLISP(script);
    });
    // In the autopilot case, SERVO and READ still go out directly as V and R frames between the
    // recorded A frames, and the WRITE after AUTOPILOT-END goes out plain.
    EXPECT_EQ(s.commandsSent(), c.frames) << c.why;
    EXPECT_GE(took, c.atLeast) << c.why;
    EXPECT_LT(took, c.below) << c.why;
  }
}

}  // namespace
