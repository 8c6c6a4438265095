// The init (new) and list commands: scaffolding a project from a template.
#pragma once

#include <map>
#include <string>

#include "cli_error.h"

/// What init was asked for: the project name and the template name.
struct InitRequest {
  std::string projectName;
  std::string templateName;
};

/// Reads init's arguments; an error for a bad flag or a missing name.
CmdError parseInitArgs(const CmdArgs& args, InitRequest* request);

/// Creates the project folder, its folders and files, and prints what it made.
CmdError cmdInit(const CmdArgs& args);

/// Prints the templates with their descriptions.
void cmdList();

/// The first manifest of a project, as init writes it.
std::string manifestJSON(const std::string& projectName, const std::string& templateName,
                         const std::map<std::string, std::string>& dependencies);
