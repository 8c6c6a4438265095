// The template table and the file sets of each template.
#include "templates.h"

#include "init.h"
#include "template_texts.h"

namespace {

// The files every template writes besides its entry script, README and manifest.
TemplateFiles editorFiles() {
  // Builds a new map on each call, so the caller can add its own files to it.
  return {
      {".vscode/tasks.json", std::string(kEditorTasksText)},
      {".vscode/settings.json", std::string(kEditorSettingsText)},
  };
}

// A template with the cyber library and the standard README.
TemplateFiles libraryProject(const std::string& projectName, std::string_view templateName,
                             std::string_view entryScript) {
  // Keys are relative paths. Assigning to a key that is already present replaces that file's text
  // rather than adding a second one.
  TemplateFiles files = editorFiles();
  files["src/main.kesh"] = withProjectName(entryScript, projectName);
  files["lib/cyber.kesh"] = std::string(kCyberLibraryText);
  // The manifest starts with no packages. pidTemplateFiles overwrites this entry afterwards.
  files["kesh.json"] = manifestJSON(projectName, std::string(templateName), {});
  files["README.md"] = withProjectName(readmeTemplate, projectName);
  return files;
}

}  // namespace

// Dirs lists the folders for each template. The crumb template has "simulation" in place of "lib",
// since its Files function writes no library.
const std::vector<ProjectTemplate> Templates = {
    {"basic", "Default workspace: entry script + cyber macro library", {".vscode", "src", "lib"}, basicTemplateFiles},
    {"blink", "Minimal blink loop on pin 13 with status logging", {".vscode", "src", "lib"}, blinkTemplateFiles},
    {"events", "Event-driven sensors: ON-EVENT/ON-CHANGE watchdog", {".vscode", "src", "lib"}, eventsTemplateFiles},
    {"pid", "Closed-loop PID control project with tuning macros", {".vscode", "src", "lib"}, pidTemplateFiles},
    {"crumb",
     "Circuit-simulator project: LISP transpiles to a CRUMB Nano sketch",
     {".vscode", "src", "simulation"},
     crumbTemplateFiles},
};

// Linear scan that returns the first exact match. The pointer refers into the static table, so it
// stays valid for the whole program.
const ProjectTemplate* TemplateByName(std::string_view name) {
  for (const ProjectTemplate& t : Templates) {
    if (t.Name == name) return &t;
  }
  return nullptr;
}

std::string withProjectName(std::string_view text, const std::string& projectName) {
  std::string result(text);
  // Only the first "%s" is replaced. For example, "# %s" with project "p" gives "# p", and a text
  // with no "%s" comes back unchanged.
  size_t at = result.find("%s");
  if (at != std::string::npos) result.replace(at, 2, projectName);
  return result;
}

TemplateFiles basicTemplateFiles(const std::string& projectName) {
  return libraryProject(projectName, "basic", mainKESHTemplate);
}

TemplateFiles blinkTemplateFiles(const std::string& projectName) {
  return libraryProject(projectName, "blink", blinkTemplate);
}

TemplateFiles eventsTemplateFiles(const std::string& projectName) {
  return libraryProject(projectName, "events", eventsTemplate);
}

TemplateFiles pidTemplateFiles(const std::string& projectName) {
  // The kesh.json assignment must come after libraryProject, so that it replaces the package-less
  // manifest.
  TemplateFiles files = libraryProject(projectName, "pid", pidTemplate);
  files["lib/pid.kesh"] = std::string(kPidLibraryText);
  files["kesh.json"] = manifestJSON(projectName, "pid", {{"pid", "pid.kesh"}});
  return files;
}

TemplateFiles crumbTemplateFiles(const std::string& projectName) {
  // Does not use libraryProject, so no lib/cyber.kesh is written.
  TemplateFiles files = editorFiles();
  files["src/main.kesh"] = withProjectName(crumbTemplate, projectName);
  files["kesh.json"] = manifestJSON(projectName, "crumb", {});
  files["README.md"] = withProjectName(crumbReadmeTemplate, projectName);
  return files;
}
