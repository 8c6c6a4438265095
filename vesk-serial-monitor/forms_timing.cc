// Timing and send-mode forms; each yields the empty value until the node link drives it.
#include "forms_timing.h"

Value formDelay(const Form&) { return {}; }
Value formAwait(const Form&) { return {}; }
Value formDlyUs(const Form&) { return {}; }
Value formBatchBegin(const Form&) { return {}; }
Value formBatchEnd(const Form&) { return {}; }
Value formAutopilotBegin(const Form&) { return {}; }
Value formAutopilotEnd(const Form&) { return {}; }
