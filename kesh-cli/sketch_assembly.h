// The layout of a generated sketch: header, declarations, the runtime helper
// block, the user's functions, setup() and a loop() that runs the script once.
#pragma once

#include <string>
#include <vector>

#include "transpiler.h"

/// Writes the whole sketch for forms, whose declaration pass t has run.
std::string assembleSketch(transpiler& t, const std::vector<ExprPtr>& forms, const std::string& scriptPath);
