// Where kesh-cli's own executable lies: the orchestrator, the repository root
// and the Node.js wrapper are all looked for relative to it.
#pragma once

#include <string>

/// The folder holding the running kesh-cli executable; empty when it cannot be told.
std::string ownExecutableFolder();
