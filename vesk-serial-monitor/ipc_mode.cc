// The IPC mode. (Placeholder until the serial readers land.)
#include "ipc_mode.h"

int runIPCMode(const std::string&, unsigned) { return 0; }
