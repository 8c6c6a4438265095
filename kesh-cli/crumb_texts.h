// What the crumb and crumb-open commands say: console lines and error texts.
#pragma once

#include <string_view>

namespace crumb_texts {

// Error texts for an option given without the path that must follow it.
inline constexpr std::string_view kOutFlagMissing = "--out requires a path";
inline constexpr std::string_view kCrumbDirMissing = "--crumb-dir requires a path";
// Texts with {} are format strings; here the placeholder takes the number of warnings that stopped
// strict generation.
inline constexpr std::string_view kStrictStopped = "strict mode: {} warning(s) prevented generation";
inline constexpr std::string_view kNoCircuitFiles = "no .cru found in ./simulation \u2014 run 'kesh-cli crumb' first";
inline constexpr std::string_view kCircuitNotFound = "circuit file not found: {}";
inline constexpr std::string_view kNoInstallation = "CRUMB installation not found (set KESH_CRUMB_DIR)";
inline constexpr std::string_view kNoExecutable = "CRUMBWPF.exe not found in {}";
inline constexpr std::string_view kReadFailed = "reading .cru: {}";
inline constexpr std::string_view kCopyFailed = "copying .cru to Documents: {}";

// Progress lines carry their own trailing line feed, while kWarning has none.
inline constexpr std::string_view kTranspiling = "[*] Transpiling {} -> Arduino C...\n";
inline constexpr std::string_view kWarning = "  ! {}";
// Two placeholders, filled in order; the second is a byte count.
inline constexpr std::string_view kGenerated = "  + Generated circuit: {} ({} bytes)\n";
inline constexpr std::string_view kSketchCounts = "    Transpiled sketch: {} C lines, {} KESH forms\n";
inline constexpr std::string_view kLaunching = "[*] Launching CRUMB with {}...\n";

}  // namespace crumb_texts
