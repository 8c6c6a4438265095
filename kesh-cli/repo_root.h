// Finding the repository root (the folder that holds the node firmware's
// source) and looking outside programs up on the executable search path.
#pragma once

#include <string>

/// Name of the firmware source file that marks the repository root.
inline constexpr const char* kFirmwareSource = "firmware.go";

/// The repository root as an absolute folder path; empty when none is found.
/// Looks beside kesh-cli's own executable and up to four levels above it, then
/// in the working directory, its parent and its grandparent.
std::string findRepoRoot();

/// Full path of the program name on the executable search path; empty when absent.
std::string findTool(const std::string& name);
