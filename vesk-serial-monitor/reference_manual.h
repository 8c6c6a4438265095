// The reference manual that the console word "help" prints.
#pragma once

#include <string>

/// The manual's full text, colour escapes included.
std::string referenceManual();

/// Prints the reference manual on the console.
void printHelp();
