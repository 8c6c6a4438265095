// Forms that wait on the host and switch the node link's send modes.
#pragma once

#include "forms.h"

Value formDelay(const Form& f);  // DELAY
Value formAwait(const Form& f);  // AWAIT
Value formDlyUs(const Form& f);  // DLY-US
Value formBatchBegin(const Form& f);  // BATCH-BEGIN
Value formBatchEnd(const Form& f);  // BATCH-END
Value formAutopilotBegin(const Form& f);  // AUTOPILOT-BEGIN
Value formAutopilotEnd(const Form& f);  // AUTOPILOT-END
