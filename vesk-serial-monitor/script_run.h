// The single entry through which kesh-orchestrator runs program text.
#pragma once

#include <string>
#include <string_view>

#include "value.h"

/// Prepares program text, wraps it in one DO form, reads it and evaluates it in
/// globalEnv; the value of that DO form.
Value runLISP(std::string_view script);

/// Reads a script file (relative paths against the working directory) and runs
/// it with runLISP, with start and end messages.
void executeFile(const std::string& filename);
