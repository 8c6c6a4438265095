// Process-wide state of kesh-orchestrator, in one place. Everything here is
// shared between the main thread, control-port connections, the serial reader,
// event macros and halt timers.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "console.h"
#include "event_hooks.h"
#include "event_macros.h"
#include "exchange_lock.h"
#include "halt_flag.h"
#include "halt_release.h"
#include "interned_names.h"
#include "notice_outlet.h"
#include "random_source.h"
#include "reply_queue.h"
#include "variable_name_filter.h"

struct Env;
struct OwedAnswers;
class SerialLink;

/// The console writer: standard output.
extern Console out;
/// The open serial link to the node; null when running headless (port "none").
/// Set by the mode that opens it before any other thread starts.
extern std::shared_ptr<SerialLink> port;
/// The node link's lock, handed over first come, first served: held for one
/// exchange (a command frame and the wait for its answer), or for the write
/// alone of a frame that awaits nothing. Every frame is written under it, and
/// only its holder takes lines from hwRxChan. No holder keeps it without end:
/// the write gives up on a node that stops reading, the wait has its deadline,
/// and a halt ends both, and the wait for it, within a step (node_link.h).
extern ExchangeLock hwMutex;
/// Reply lines from the serial reader for the node link's waits; 100 lines at
/// most. An exchange sets aside the lines queued before it began.
extern ReplyQueue hwRxChan;
/// The answers the node may still send for exchanges that ended without
/// them; read and written only by the holder of hwMutex (node_link.h).
extern OwedAnswers owedAnswers;
/// The top scope of every script run; made by the mode before other threads start.
extern std::shared_ptr<Env> globalEnv;
/// Event key -> macro name, written by ON-EVENT and ON-CHANGE.
extern EventHooks eventHooks;
/// The running event macro threads, started by the serial reader.
extern EventMacros eventMacros;
/// The control-port listener's console lines, written on a thread of their
/// own so that a console that takes no output never holds up the listener.
extern NoticeOutlet& listenerNotices;
/// The halt flag: a halt unwinds every run that was going when it came, at its
/// next step (run_state.h).
extern HaltFlag stopExecution;
/// Clears the halt flag 1 s after each timed halt (interrupt, control-port "stop").
extern HaltRelease haltRelease;
/// Autopilot mode: node commands are recorded on the node as pairs.
extern std::atomic<bool> isAutopilot;
/// Batch mode: plain node commands go out without waiting for acknowledgement.
extern std::atomic<bool> isBatching;
// Loop control (BREAK, CONTINUE) belongs to each run: RunState in run_state.h.
/// The source of RANDOM, one for the whole process.
extern RandomSource randomSource;
/// Every name that has been a variable in some scope: lets form heads that
/// never were one skip the walk along the scope chain.
extern VariableNameFilter variableNames;
/// Names kept once, compared by pointer on the interpreter's hot paths.
extern InternedNames& internedNames;
