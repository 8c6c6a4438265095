// How kesh-cli's commands report failure: a message that travels up to the
// dispatcher, which prints it in red after "[!] " and exits with status 1.
#pragma once

#include <optional>
#include <string>
#include <vector>

/// A command's failure message; empty optional means success.
using CmdError = std::optional<std::string>;
/// A command's arguments, the command word itself excluded.
using CmdArgs = std::vector<std::string>;
