// Process end without teardown of process-wide state.
#include "process_end.h"

#include <cstdlib>

void endProcess(int status) { std::_Exit(status); }
