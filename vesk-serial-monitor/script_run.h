// The single entry through which kesh-orchestrator runs program text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "file_read.h"
#include "value.h"

/// Script text that runs may hold at once, over all threads: script files
/// (console and control-port "run" lines, INCLUDE) and inline texts (console
/// lines, control-port "run (" lines, IPC scripts). Each file is bounded by
/// kMaxScriptFileBytes; this bounds what one line can claim through a file that
/// includes itself, or a chain of large files, since every file of a chain
/// stays in memory until the chain ends, and what many connections can claim
/// with inline texts at once.
inline constexpr size_t kMaxScriptTextInUse = 4 * kMaxScriptFileBytes;

/// Prepares program text, wraps it in one DO form, reads it and evaluates it in
/// globalEnv; the value of that DO form.
Value runLISP(std::string_view script);

/// runLISP on a text that came inline, its text counted as in use while it
/// runs. nullopt, after a red "[!] " line, when the text would take the text in
/// use over kMaxScriptTextInUse and nothing ran.
std::optional<Value> runInlineText(std::string_view script);

/// Why runScriptFile ran nothing.
enum class ScriptFileFault {
  CannotRead,        // missing, no permission, or a read error
  NotRegularFile,    // a folder, device, pipe or socket
  TooLarge,          // over kMaxScriptFileBytes
  TooMuchTextInUse,  // the file would take the text in use over kMaxScriptTextInUse
};

/// Reads the script file at path (relative paths against the working directory)
/// and runs it with runLISP, its text counted as in use while it runs. The
/// fault when nothing ran.
std::optional<ScriptFileFault> runScriptFile(const std::string& path);

/// runScriptFile with start and end messages, or one red line saying why the
/// file did not run: too large, too much text in use, or no access.
void executeFile(const std::string& filename);
