// The five project templates that init scaffolds from.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

/// Relative file path (forward slashes) to file text.
using TemplateFiles = std::map<std::string, std::string>;

/// One project template: its folders and the files it writes for a project name.
struct ProjectTemplate {
  std::string_view Name;
  std::string_view Description;
  std::vector<std::string_view> Dirs;
  TemplateFiles (*Files)(const std::string& projectName);
};

/// The templates in the order the list command shows them.
extern const std::vector<ProjectTemplate> Templates;

/// The template called name exactly (case matters), or nullptr.
const ProjectTemplate* TemplateByName(std::string_view name);

/// text with its single "%s" replaced by the project name.
std::string withProjectName(std::string_view text, const std::string& projectName);

TemplateFiles basicTemplateFiles(const std::string& projectName);
TemplateFiles blinkTemplateFiles(const std::string& projectName);
TemplateFiles eventsTemplateFiles(const std::string& projectName);
TemplateFiles pidTemplateFiles(const std::string& projectName);
TemplateFiles crumbTemplateFiles(const std::string& projectName);
