// The console prompt, shown by the console loop and re-shown by the serial reader.
#pragma once

#include <string>

/// The console monitor's prompt: bold cyan, the reset, no line feed.
std::string promptText();

/// Writes the console monitor's prompt to `out`.
void printPrompt();
