// A user id that no process uses, for tests that run a program as another
// user: what else runs as a real user such as nobody (other tests, services)
// then never counts against the test, for example under a process limit.
#pragma once

#include <sys/types.h>

#include <optional>

/// A user id, usable as a group id too, that no process uses now. It is made
/// from this process's id, so test processes running at the same time each get
/// their own. Nullopt unless this process is root and may take that id (a user
/// namespace maps it).
std::optional<uid_t> unusedUserId();
