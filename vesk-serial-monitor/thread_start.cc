// The console line for a thread that could not start.
#include "thread_start.h"

#include <fmt/printf.h>

#include <string>

#include "coloured_line.h"
#include "monitor_texts.h"
#include "state.h"

void reportThreadRefused(std::string_view what) {
  out.write("\r" + colouredLine(196, fmt::sprintf(texts::kThreadRefused, std::string(what))));
}
