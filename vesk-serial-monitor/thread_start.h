// Starting a thread when the system may have none to give (a process limit,
// memory): the work is skipped and said so, never an exception that ends the
// monitor.
#pragma once

#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

/// A thread that runs body, or none when the system refuses one.
template <typename Body>
std::optional<std::thread> tryStartThread(Body&& body) {
  try {
    return std::thread(std::forward<Body>(body));
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

/// The red console line for a thread that could not start: `what` was skipped.
void reportThreadRefused(std::string_view what);
