// The console writer and the print helpers.
#include "console.h"

#include "state.h"

void Console::write(std::string_view text) {
  // Holding the lock through both write and flush makes each call's text reach the sink whole
  // before another thread writes.
  std::lock_guard lock(mutex_);
  sink_->write(text.data(), static_cast<std::streamsize>(text.size()));
  sink_->flush();
}

std::ostream* Console::setSink(std::ostream* sink) {
  // The sink is swapped under the same lock, so a concurrent write uses either the old sink or the
  // new one.
  std::lock_guard lock(mutex_);
  std::ostream* previous = sink_;
  sink_ = sink;
  return previous;
}

void cPrint(std::string_view text) { out.write(text); }

void cPrintln(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  out.write(line);
}
