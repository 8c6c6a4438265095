// A pseudo-terminal whose far end is read only when the test says so: a board
// that has stopped reading its serial line.
#pragma once

#include <string>

class QuietLine {
 public:
  QuietLine();
  ~QuietLine();
  QuietLine(const QuietLine&) = delete;
  QuietLine& operator=(const QuietLine&) = delete;

  /// The terminal path a program opens as its port.
  const std::string& path() const { return path_; }
  /// Reads the far end until what arrived ends with tail, or nothing more
  /// comes for some seconds; returns what arrived.
  std::string readUntil(const std::string& tail);

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};
