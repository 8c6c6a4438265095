// The macro package registry and the add, install and list-pkgs commands.
#pragma once

#include <string>
#include <string_view>

#include "cli_error.h"

/// The package's file under the project ("lib/cyber.kesh"), or empty when unknown.
std::string_view packageFile(std::string_view name);
/// The package's library text, or empty when unknown.
std::string_view packageContent(std::string_view name);

/// Writes each named package into "lib" and records it in the manifest, which
/// it holds locked meanwhile. A package file in "lib" that differs from the
/// package's text is the user's: it stays, and a yellow line names it. What
/// would refuse any named package's writes (a link, a place that is no regular
/// file, a file or folder the user may not write, a manifest too large to read
/// back) is found before the first write. An unknown name ends the command
/// after the packages named before it are added.
CmdError cmdAdd(const CmdArgs& args);
/// Writes every package the manifest records into "lib" again; a changed
/// package file stays, as with add.
CmdError cmdInstall(const CmdArgs& args);
/// Prints the registry.
void cmdListPkgs();
