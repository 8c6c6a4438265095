// What the add, install and list-pkgs commands say: console lines and error
// texts, those about the manifest they read and write included.
#pragma once

#include <string_view>

namespace package_texts {

inline constexpr std::string_view kAddUsage = "usage: kesh-cli add <package>  (try 'kesh-cli list-pkgs')";
inline constexpr std::string_view kNotAProject = "not inside a KESH project (no kesh.json here)";
inline constexpr std::string_view kUnknownPackage = "unknown package {} (try 'kesh-cli list-pkgs')";
inline constexpr std::string_view kUnknownRecordedPackage = "unknown package {} declared in kesh.json";
inline constexpr std::string_view kNotPlainFileName =
    "package {} in kesh.json names the file {}, which is not a plain file name inside lib";
// A kesh.json that is there but cannot be used: the first text, with one of
// the reasons below or the reason its read failed.
inline constexpr std::string_view kManifestUnusable = "cannot use kesh.json: {}";
inline constexpr std::string_view kManifestNotUtf8 = "it is not UTF-8 text (the byte at offset {} is invalid)";
inline constexpr std::string_view kManifestNotJson = "it is not valid JSON ({})";
inline constexpr std::string_view kManifestTooDeep = "it nests values deeper than {} levels";
inline constexpr std::string_view kManifestNotObject = "it holds a JSON {}, not an object";
inline constexpr std::string_view kManifestTextType = "its key {} holds a JSON {}, not a text";
inline constexpr std::string_view kManifestDependenciesType = "its key {} holds a JSON {}, not an object";
inline constexpr std::string_view kManifestDependencyType = "its dependency {} holds a JSON {}, not a file name";
inline constexpr std::string_view kManifestTooLarge =
    "refusing to write kesh.json: it would be {} bytes, more than the {} bytes kesh-cli reads back";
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
