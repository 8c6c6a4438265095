// What the add, install and list-pkgs commands say: console lines and error texts.
#pragma once

#include <string_view>

namespace package_texts {

inline constexpr std::string_view kAddUsage = "usage: kesh-cli add <package>  (try 'kesh-cli list-pkgs')";
inline constexpr std::string_view kNotAProject = "not inside a KESH project (no kesh.json here)";
inline constexpr std::string_view kUnknownPackage = "unknown package {} (try 'kesh-cli list-pkgs')";
inline constexpr std::string_view kUnknownRecordedPackage = "unknown package {} declared in kesh.json";
inline constexpr std::string_view kNotPlainFileName =
    "package {} in kesh.json names the file {}, which is not a plain file name inside lib";
inline constexpr std::string_view kLockWaitGaveUp =
    "kesh.json stayed locked by another command for {} s; nothing was changed (try again once it has finished)";

inline constexpr std::string_view kWaitingForLock =
    "  ~ Waiting for kesh.json: another command holds its lock (up to {} s)";
inline constexpr std::string_view kKeptChangedFile =
    "  ~ Kept {}: it differs from the text of package {} (remove it to get the package's text)";
inline constexpr std::string_view kAdded = "  + Added package {} -> {}\n";
inline constexpr std::string_view kInstalled = "  + Installed {} -> {}\n";
inline constexpr std::string_view kNoDependencies =
    "kesh.json has no dependencies. Add one with 'kesh-cli add <package>'.";
inline constexpr std::string_view kPackagesHeading = "\nKESH-OS macro packages:";

}  // namespace package_texts
