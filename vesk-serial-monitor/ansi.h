// ANSI escapes for console colours, shared by kesh-orchestrator and kesh-cli.
// Roles: 196 errors, 226 notices, 46 success, 51 progress, 201 phases, 28 information.
#pragma once

#include <string>

inline std::string colour(int n) { return "\x1b[38;5;" + std::to_string(n) + "m"; }
inline constexpr const char* kReset = "\x1b[0m";
inline constexpr const char* kBold = "\x1b[1m";
