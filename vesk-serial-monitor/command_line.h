// The command line of kesh-orchestrator: its options, their defaults and the
// usage listing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The option values after reading the command line.
struct Options {
  std::string port = "COM3";
  int64_t baud = 9600;
  bool ipc = false;
  std::string send;
  std::string build;
  bool stop = false;
  std::string flash;
};

/// What reading the command line came to: run with `options`, or end at once
/// with `exitStatus`, writing `errorText` to standard error.
struct CommandLine {
  Options options;
  bool proceed = true;
  int exitStatus = 0;
  std::string errorText;
};

/// Reads the arguments after the program name; `program` is the path as invoked.
CommandLine readCommandLine(const std::string& program, const std::vector<std::string>& args);
