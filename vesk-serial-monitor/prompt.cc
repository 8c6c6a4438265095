// The console prompt: bold cyan, no line feed.
#include "prompt.h"

#include "ansi.h"
#include "monitor_texts.h"
#include "state.h"

std::string promptText() {
  std::string prompt = colour(51) + kBold;
  prompt.append(texts::kPrompt);
  prompt.append(kReset);
  return prompt;
}

void printPrompt() { cPrint(promptText()); }
