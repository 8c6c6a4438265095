// The texts of the files that project templates generate and that the macro
// packages carry. Each is stored with one leading and one trailing line feed,
// which the writers trim; entry scripts and READMEs hold one "%s" for the project name.
#pragma once

#include <string_view>

extern const std::string_view kEditorTasksText;
extern const std::string_view kEditorSettingsText;
extern const std::string_view mainKESHTemplate;
extern const std::string_view blinkTemplate;
extern const std::string_view eventsTemplate;
extern const std::string_view pidTemplate;
extern const std::string_view crumbTemplate;
extern const std::string_view kCyberLibraryText;
extern const std::string_view kPidLibraryText;
extern const std::string_view readmeTemplate;
extern const std::string_view crumbReadmeTemplate;
