// Every text the interpreter and its script runs print, in one place. Formats
// take their arguments through cPrintf; colours follow the console's roles.
#pragma once

namespace texts {

// Has no directive and ends in a space, so the symbol's text is appended after it rather than
// passed as a format argument; kLogTag works the same way.
inline constexpr const char* kUnknownSymbol = "  [!] Unknown Symbol: ";
inline constexpr const char* kBoundMacro = "  [AST] Bound macro '%s'.";
inline constexpr const char* kDefinedStruct = "  [AST] Defined Struct Architecture '%s'.";
// Takes two %s arguments, filled in the order they appear.
inline constexpr const char* kInstantiated = "  [AST] Instantiated '%s' mapped to namespace '%s'.";
// Unlike the indented texts above, this starts at the left edge, as do the other run-level lines
// such as kParseStart and kRunComplete.
inline constexpr const char* kExitHalt = "[SYS] Execution halted by EXIT.";
inline constexpr const char* kLogTag = "  [LOG] ";
inline constexpr const char* kInjecting = "  [SYS] Injecting Library: %s";
inline constexpr const char* kLibraryFailed = "  [!] Library Load Failed: File not found.";
inline constexpr const char* kLibraryNotRegular = "  [!] Library Load Failed: Not a regular file.";
// The %d takes the byte bound as an int, so the bound passed must fit in one.
inline constexpr const char* kLibraryTooLarge = "  [!] Library Load Failed: File larger than %d bytes.";
inline constexpr const char* kLibraryTooMuchInUse =
    "  [!] Library Load Failed: Too much script text in use (limit %d bytes).";
// The %d is the nesting limit, counted across forms, macro calls and INCLUDEs together.
inline constexpr const char* kTooDeep =
    "[!] Nesting too deep (more than %d levels of forms, macro calls or INCLUDEs): run stopped.";

// The %d is a count of skipped parentheses, so it is at least one whenever this is printed.
inline constexpr const char* kStrayCloses = "  [!] Skipped %d stray ')' with no list open; the forms after it run.";
inline constexpr const char* kUnclosedLists = "  [!] %d list(s) never closed: each ends at the end of the script.";
inline constexpr const char* kUnclosedString = "  [!] A string is never closed: it takes in the rest of the script.";

inline constexpr const char* kParseStart = "[COMPILER] Initiating AST parse of %s...";
inline constexpr const char* kFileDenied = "[!] File access denied.";
inline constexpr const char* kRunComplete = "[SYS] Execution sequence complete.";
inline constexpr const char* kScriptTooLarge = "[!] Script not run: file larger than %d bytes.";
inline constexpr const char* kScriptTooMuchInUse = "[!] Script not run: too much script text in use (limit %d bytes).";

// Takes %s, %d and %s in that order, so the arguments must match those types one for one.
inline constexpr const char* kChangeArmed = "  [EVENT] Analog Rate-of-Change Armed on %s%d -> %s";
inline constexpr const char* kBatchOn = "[SYS] Bandwidth optimization engaged.";
inline constexpr const char* kBatchOff = "[SYS] Bandwidth optimization released.";
inline constexpr const char* kAutopilotOn = "[SYS] Compiling AST to Native RAM...";
inline constexpr const char* kAutopilotOff = "[SYS] Hardware Tether severed. Autonomous mode armed.";

// The %d is the wait in whole seconds.
inline constexpr const char* kFrameGivenUp = "[!] Node not reading: a frame waited %d s for the line and was given up.";

}  // namespace texts
