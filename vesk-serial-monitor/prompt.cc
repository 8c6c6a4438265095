// The console prompt. (Placeholder until the console monitor lands.)
#include "prompt.h"

void printPrompt() {}
