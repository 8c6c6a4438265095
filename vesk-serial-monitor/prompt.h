// The console prompt, shown by the console loop and re-shown by the serial reader.
#pragma once

/// Writes the console monitor's prompt to `out`.
void printPrompt();
