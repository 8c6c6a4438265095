// runTool over ChildProcess.
#include "tool_run.h"

#include <cstdio>
#include <iostream>

std::optional<std::string> runTool(const std::vector<std::string>& argv, ChildOptions options) {
  options.in = StreamMode::Null;
  // The child writes straight to the shared streams; what kesh-cli printed must come first.
  std::cout.flush();
  std::fflush(stdout);
  std::string error;
  auto child = ChildProcess::start(argv, options, &error);
  if (!child) return error;
  int status = child->wait();
  if (status == 0) return std::nullopt;
  return "exit status " + std::to_string(status);
}
