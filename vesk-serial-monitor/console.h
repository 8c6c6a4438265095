// The console writer `out` and the interpreter's print helpers. Every write is
// one piece of text written whole, so lines from several threads never interleave.
#pragma once

#include <fmt/printf.h>

#include <mutex>
#include <ostream>
#include <string_view>

/// A thread-safe text sink; standard output unless a test points it elsewhere.
class Console {
 public:
  explicit Console(std::ostream* sink) : sink_(sink) {}
  void write(std::string_view text);
  /// Redirects output (tests); returns the previous sink.
  std::ostream* setSink(std::ostream* sink);

 private:
  std::mutex mutex_;
  std::ostream* sink_;
};

/// Writes text and a line feed to `out`.
void cPrintln(std::string_view text);

/// Writes text as it is to `out`.
void cPrint(std::string_view text);

/// Writes printf-style formatted text to `out`.
template <typename... Args>
void cPrintf(const char* format, const Args&... args) {
  cPrint(fmt::sprintf(format, args...));
}
