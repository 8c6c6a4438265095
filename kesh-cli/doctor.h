// The health check: seven checks of the tool chain around kesh-cli.
#pragma once

#include <string>
#include <string_view>

/// The path of a new temporary "kesh-doctor-*.kesh" file holding script; empty
/// when none could be created. The caller removes the file.
std::string tempScript(std::string_view script);

/// "kesh-node/kesh.js" one to three folders above kesh-cli's own folder; empty when none.
std::string findKeshNode();
