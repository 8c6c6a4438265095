// Definitions of the process-wide state, with their initial values.
#include "state.h"

#include <iostream>

#include "node_link.h"
#include "run_state.h"
#include "script_run.h"
#include "serial_link.h"

Console out(&std::cout);
std::shared_ptr<SerialLink> port;
ExchangeLock hwMutex;
ReplyQueue hwRxChan(100);
OwedAnswers owedAnswers;
std::shared_ptr<Env> globalEnv;
EventHooks eventHooks;
EventMacros eventMacros(kMaxEventMacros, [](const std::string& text) { runLISP(text); });
HaltFlag stopExecution;
HaltRelease haltRelease;
std::atomic<bool> isAutopilot{false};
std::atomic<bool> isBatching{false};
thread_local constinit RunState thisRun;
RandomSource randomSource;
VariableNameFilter variableNames;
// Never destroyed: kept names last as long as the process, and threads still
// running at exit (detached event macros) may still look names up.
InternedNames& internedNames = *new InternedNames;
// Never destroyed: its thread may be waiting for a console that takes no
// output when the process ends.
NoticeOutlet& listenerNotices = *new NoticeOutlet;
