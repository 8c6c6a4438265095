// CRUMB's recent-files list: one full path a line, newest first, so the
// simulator offers the design that kesh-cli just copied before any other.
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// The most entries the list keeps.
inline constexpr size_t kRecentFilesLimit = 15;

/// The list's path: "recent.log" in APPDATA, else in the working directory.
std::string recentFilesPath();

/// The new list text: newPath first, then the old non-empty lines other than
/// newPath, at most kRecentFilesLimit in all, joined by line feeds with none at
/// the end. oldText is empty when the old list could not be read.
std::string withRecentFirst(std::optional<std::string_view> oldText, const std::string& newPath);

/// Rewrites the list at listPath with newPath first; read and write failures are ignored.
void putRecentFirst(const std::string& listPath, const std::string& newPath);
