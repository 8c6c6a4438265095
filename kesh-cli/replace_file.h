// Replacing a file whole: the new bytes go to a temporary file beside it,
// which is then renamed over the old name. A symbolic link standing at the
// name is replaced itself, never written through, and no reader sees half a file.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "cli_error.h"

/// Puts bytes at path with mode 0644 (the umask applies), replacing whatever
/// file or link is there.
CmdError replaceFile(const std::string& path, std::string_view bytes);

/// The same with keptMode, exactly (the umask aside), in place of 0644.
CmdError replaceFile(const std::string& path, std::string_view bytes, mode_t keptMode);
