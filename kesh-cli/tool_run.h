// Running an outside tool to its end, the way every kesh-cli command does:
// argument vector, kesh-cli's environment, no standard input.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

/// Starts argv with options (standard input always the null device) and waits.
/// nullopt on exit status 0; otherwise why it failed: the reason it could not
/// start, or "exit status N".
std::optional<std::string> runTool(const std::vector<std::string>& argv, ChildOptions options = {});
