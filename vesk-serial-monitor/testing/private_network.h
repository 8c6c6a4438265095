// A private network namespace for tests that use the fixed control port
// (TCP 9000): such a test can neither reach nor be disturbed by a console
// monitor that it did not start.
#pragma once

#include <string>

/// The address that the private namespace carries besides loopback, so a test
/// can check that a server is not reachable from outside the loopback range.
inline constexpr const char* kOutsideTestAddress = "192.0.2.1";

/// Moves the calling process into a network namespace of its own (as root, or
/// through an unprivileged user namespace), with loopback up and
/// kOutsideTestAddress added. Where no namespace can be had, checks instead that
/// port 9000 on 127.0.0.1 is free. Returns an empty text on success, otherwise
/// why the tests must not run. Call it before any thread starts.
std::string isolateControlPort();

/// True once isolateControlPort has moved this process into its own namespace.
bool inPrivateNetwork();

/// The fallback check: empty when nothing holds 127.0.0.1:9000, otherwise a
/// message that names the port.
std::string checkControlPortFree();
