// Tests of init and list: the project tree of each template, the file texts,
// and init's checks with their messages.
#include "init.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "quoted.h"
#include "reader.h"
#include "script_text.h"
#include "testing/run_cli.h"

using namespace clitest;
using nlohmann::ordered_json;

namespace {

/// What init must make for one template.
struct TemplateCase {
  // dirs is in the order init must print them, while files is compared as a set, so file order
  // does not matter.
  std::string name;
  std::vector<std::string> dirs;
  std::set<std::string> files;
  std::string closingLine;
};

// The hint closingHint gives every template except crumb.
const std::string kLibraryHint = "Remember to start 'kesh-cli run' (or 'kesh-orchestrator') before pressing F5!";
// Files shared by the four library templates. pid adds lib/pid.kesh, and crumb has its own list
// without lib/cyber.kesh.
const std::set<std::string> kCommonFiles = {".vscode/tasks.json", ".vscode/settings.json", "src/main.kesh",
                                            "lib/cyber.kesh", "kesh.json", "README.md"};

// ordered_json keeps keys in file order, so comparing these vectors checks the layout order as
// well as the key set.
std::vector<std::string> keysOf(const ordered_json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Collects paths relative to root with forward slashes, regular files only, so folders never
// appear in the set.
std::set<std::string> filesUnder(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).generic_string());
  }
  return files;
}

// Counts overlapping matches, because the next search starts one byte past the last hit: "aa" is
// found twice in "aaa".
size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Checks the editor files' shape: five tasks, four of which run kesh-cli. Task 3 is the default
// build task that depends on others, and the settings have three keys in fixed order.
void expectEditorFiles(const fs::path& project) {
  auto tasks = ordered_json::parse(readFile(project / ".vscode/tasks.json"));
  EXPECT_EQ(keysOf(tasks), (std::vector<std::string>{"version", "tasks"}));
  EXPECT_EQ(tasks["version"], "2.0.0");
  ASSERT_EQ(tasks["tasks"].size(), 5u);
  using Keys = std::vector<std::string>;
  const Keys shellKeys = {"label", "type", "command", "args", "presentation"};
  EXPECT_EQ(keysOf(tasks["tasks"][0]), shellKeys);
  EXPECT_EQ(tasks["tasks"][2]["args"], ordered_json::parse(R"(["crumb", "${file}", "--open"])"));
  EXPECT_EQ(keysOf(tasks["tasks"][3]),
            (Keys{"label", "dependsOn", "dependsOrder", "group", "presentation", "problemMatcher"}));
  EXPECT_EQ(tasks["tasks"][3]["group"], ordered_json::parse(R"({"kind": "build", "isDefault": true})"));
  EXPECT_EQ(keysOf(tasks["tasks"][3]["presentation"]), (Keys{"reveal", "panel", "clear"}));
  EXPECT_EQ(tasks["tasks"][4]["args"], ordered_json::parse(R"(["stop"])"));
  int namingCli = 0;
  // value("command", "") yields "" for a task without a command, such as the dependsOn task, so
  // that task is not counted.
  for (const auto& task : tasks["tasks"]) namingCli += task.value("command", "") == "kesh-cli";
  EXPECT_EQ(namingCli, 4);

  auto settings = ordered_json::parse(readFile(project / ".vscode/settings.json"));
  EXPECT_EQ(keysOf(settings), (Keys{"go.diagnostic.vulncheck", "editor.bracketPairColorization.enabled",
                                    "editor.guides.bracketPairs"}));
  EXPECT_EQ(settings["editor.bracketPairColorization.enabled"], true);
}

// Parses top-level forms until parse returns null, so an unclosed paren shows up as fewer forms
// than expected.
std::vector<ExprPtr> topLevelForms(const std::string& script) {
  Tokens tokens = tokenize(prepareScriptText(script));
  std::vector<ExprPtr> forms;
  while (ExprPtr form = parse(tokens)) forms.push_back(form);
  return forms;
}

}  // namespace

// The project name holds a space and double quotes, so paths, printed lines and the manifest's
// JSON escaping are all exercised with an awkward name.
TEST(Init, EachTemplateWritesItsTreeWithTrimmedTextsAndModes) {
  const TemplateCase cases[] = {
      {"basic", {".vscode", "src", "lib"}, kCommonFiles, kLibraryHint},
      {"blink", {".vscode", "src", "lib"}, kCommonFiles, kLibraryHint},
      {"events", {".vscode", "src", "lib"}, kCommonFiles, kLibraryHint},
      {"pid", {".vscode", "src", "lib"}, [] { auto f = kCommonFiles; f.insert("lib/pid.kesh"); return f; }(),
       kLibraryHint},
      {"crumb", {".vscode", "src", "simulation"},
       {".vscode/tasks.json", ".vscode/settings.json", "src/main.kesh", "kesh.json", "README.md"},
       "Try: kesh-cli crumb src/main.kesh --open   (simulate in CRUMB)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string project = "My \"Proj\"";
    RunResult r = runCli({"init", project, "--template", c.name}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");
    const fs::path root = dir.path() / project;

    // rfind at position 0 checks that the output starts with the scaffolding line, wrapped in the
    // colour codes that painted adds.
    EXPECT_EQ(r.out.rfind("\x1b[38;5;51m[*] Scaffolding " + project + " workspace (" + c.name + ")...\n\x1b[0m", 0),
              0u);
    std::string createdLines;
    // The folder lines are joined in template order and searched as one string, so folders created
    // in another order fail the check.
    for (const auto& d : c.dirs) createdLines += "\x1b[38;5;46m  + Created Directory: " + project + "/" + d + "\n\x1b[0m";
    EXPECT_NE(r.out.find(createdLines), std::string::npos) << "folders in order";
    EXPECT_EQ(countOf(r.out, "  + Injected File: "), c.files.size());
    EXPECT_NE(r.out.find("\x1b[38;5;226m\n" + c.closingLine + "\x1b[0m\n"), std::string::npos);
    EXPECT_NE(r.out.find("[SYS] Workspace compilation complete."), std::string::npos);

    EXPECT_EQ(filesUnder(root), c.files);
    // Every folder is expected with mode 0755 and every file with mode 0644.
    EXPECT_EQ(modeOf(root), 0755u);
    for (const auto& d : c.dirs) EXPECT_EQ(modeOf(root / d), 0755u) << d;
    for (const auto& f : c.files) {
      SCOPED_TRACE(f);
      EXPECT_EQ(modeOf(root / f), 0644u);
      std::string text = readFile(root / f);
      ASSERT_FALSE(text.empty());
      // Each template file must start with a ';' comment, a '{' of JSON or a '#' heading, with
      // nothing before it.
      EXPECT_TRUE(text.front() == ';' || text.front() == '{' || text.front() == '#') << "trimmed start";
      EXPECT_FALSE(std::isspace(static_cast<unsigned char>(text.back()))) << "no final line feed";
      EXPECT_EQ(text.find('%'), std::string::npos) << "placeholder filled";
    }
    expectEditorFiles(root);

    auto manifest = ordered_json::parse(readFile(root / "kesh.json"));
    EXPECT_EQ(keysOf(manifest), (std::vector<std::string>{"name", "template", "version", "main", "dependencies"}));
    EXPECT_EQ(manifest["name"], project);
    EXPECT_EQ(manifest["template"], c.name);
    EXPECT_EQ(manifest["main"], "src/main.kesh");
    // Only the pid template lists a dependency in its manifest.
    EXPECT_EQ(manifest["dependencies"], ordered_json::parse(c.name == "pid" ? R"({"pid": "pid.kesh"})" : "{}"));

    std::string entry = readFile(root / "src/main.kesh");
    EXPECT_NE(entry.find("; PROJECT: " + project), std::string::npos);
    // The entry script must begin with its banner line at byte 0, with no blank line before it.
    EXPECT_EQ(entry.rfind("; ==========================================\n", 0), 0u);
    EXPECT_NE(readFile(root / "README.md").find("# " + project), std::string::npos);
  }
}

// The crumb script must parse as exactly three top-level forms, headed DEFUN, LOG and WHILE in
// that order.
TEST(Init, CrumbScriptReadsAsThreeFormsOfItsOwnVocabulary) {
  TempDir dir;
  ASSERT_EQ(runCli({"init", "c", "-t", "crumb"}, dir.path()).status, 0);
  auto forms = topLevelForms(readFile(dir.path() / "c/src/main.kesh"));
  ASSERT_EQ(forms.size(), 3u);
  const char* heads[] = {"DEFUN", "LOG", "WHILE"};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(forms[i]->IsList);
    EXPECT_EQ(forms[i]->List[0]->Atom, heads[i]);
  }
  // Every form it calls is one its own comment names (BEEP is its own DEFUN).
  const std::set<std::string> allowed = {"SET", "LOG", "WRITE", "READ", "DELAY", "WHILE", "IF", "DO", "DEFUN",
                                         "TOGGLE", "PULSE", "BLINK", "TONE", "MAP", "CONSTRAIN", "RANDOM",
                                         "AWAIT", "EXIT", "BEEP", "==", ">"};
  // Walks every nested list with an explicit stack. Each list's head must be in allowed, while
  // atoms and empty lists are skipped.
  std::vector<ExprPtr> pending(forms.begin(), forms.end());
  while (!pending.empty()) {
    ExprPtr node = pending.back();
    pending.pop_back();
    if (!node->IsList || node->List.empty()) continue;
    const std::string& head = node->List[0]->Atom;
    EXPECT_TRUE(allowed.count(head)) << head;
    // In "(DEFUN BEEP (x) body)" index 3 is the first body form, so the name and the parameter
    // list are not checked as calls. min keeps a short DEFUN from stepping past its end.
    size_t firstCall = head == "DEFUN" ? 3 : 1;  // skip a DEFUN's name and parameter list
    pending.insert(pending.end(), node->List.begin() + std::min(firstCall, node->List.size()), node->List.end());
  }
}

// Uses the "new" spelling, so this test also runs init through its other name.
TEST(Init, ScriptsOfEveryTemplateReadAsWholeForms) {
  // A missing ")" would swallow the forms after it into one.
  const std::pair<std::string, size_t> cases[] = {{"basic", 3}, {"blink", 2}, {"events", 6}, {"pid", 5}};
  for (const auto& [name, count] : cases) {
    TempDir dir;
    ASSERT_EQ(runCli({"new", "p", "-t", name}, dir.path()).status, 0);
    EXPECT_EQ(topLevelForms(readFile(dir.path() / "p/src/main.kesh")).size(), count) << name;
    EXPECT_EQ(topLevelForms(readFile(dir.path() / "p/lib/cyber.kesh")).size(), 2u) << name;
  }
}

// Each case runs in a fresh folder holding one plain file named existing, so every error case can
// check that nothing else was created.
TEST(Init, ChecksRunInOrderWithTheirMessages) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: succeeds
    const char* why;
  };
  const Case cases[] = {
      {{"init"}, "missing project name", "no name"},
      {{"init", ""}, "missing project name", "an empty name is no name"},
      {{"init", "-t", "basic"}, "missing project name", "flag only"},
      {{"init", "p", "--template"}, "--template requires a name", "template flag at the end"},
      {{"init", "-x", "p"}, "unknown flag -x", "unknown flag before a valid name"},
      {{"init", "p", "--Template", "pid"}, "unknown flag --Template", "flags are case-sensitive"},
      {{"init", "p", "-t", "Blink"}, "unknown template \"Blink\" (try 'kesh-cli list')", "case matters"},
      {{"init", "existing", "-t", "nope"}, "unknown template \"nope\" (try 'kesh-cli list')", "template before path"},
      {{"init", "existing"}, "directory existing already exists", "a plain file counts"},
      {{"init", "ignored", "second", "-t", "blink", "-t", "events"}, "", "later name and template win"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    writeFile(dir.path() / "existing", "x");
    RunResult r = runCli(c.args, dir.path());
    if (c.error.empty()) {
      EXPECT_EQ(r.status, 0);
      // The success case shows that later arguments win: no folder named ignored exists, and
      // second's manifest names events.
      EXPECT_FALSE(fs::exists(dir.path() / "ignored"));
      EXPECT_NE(readFile(dir.path() / "second/kesh.json").find("\"template\": \"events\""), std::string::npos);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, errorLine(c.error));
      // A single entry, the existing file, means the failed init created nothing.
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "nothing made";
    }
  }
}

// Every expected row has a tab after the name, since all five names are shorter than the list's
// tab limit.
TEST(Init, ListShowsTemplatesInOrder) {
  TempDir dir;
  RunResult r = runCli({"list"}, dir.path());
  std::string expected = "\x1b[38;5;201m\x1b[1m\nKESH-OS project templates:\x1b[0m\n";
  const std::pair<const char*, const char*> rows[] = {
      {"basic", "Default workspace: entry script + cyber macro library"},
      {"blink", "Minimal blink loop on pin 13 with status logging"},
      {"events", "Event-driven sensors: ON-EVENT/ON-CHANGE watchdog"},
      {"pid", "Closed-loop PID control project with tuning macros"},
      {"crumb", "Circuit-simulator project: LISP transpiles to a CRUMB Nano sketch"},
  };
  for (const auto& [name, description] : rows) {
    expected += std::string("  \x1b[38;5;46m") + name + "\x1b[0m\t  " + description + "\n";
  }
  EXPECT_EQ(r.out, expected);
}

// Compares exact bytes: a quote in the name is escaped, an empty map gives {} on one line, and
// with two entries only the last one has no comma.
TEST(Init, ManifestJSONLayoutAndQuoting) {
  EXPECT_EQ(manifestJSON("a\"b", "pid", {{"pid", "pid.kesh"}}),
            "{\n  \"name\": \"a\\\"b\",\n  \"template\": \"pid\",\n  \"version\": \"1.0.0\",\n"
            "  \"main\": \"src/main.kesh\",\n  \"dependencies\": {\n    \"pid\": \"pid.kesh\"\n  }\n}\n");
  EXPECT_EQ(manifestJSON("p", "basic", {}),
            "{\n  \"name\": \"p\",\n  \"template\": \"basic\",\n  \"version\": \"1.0.0\",\n"
            "  \"main\": \"src/main.kesh\",\n  \"dependencies\": {}\n}\n");
  std::string two = manifestJSON("p", "pid", {{"a", "a.kesh"}, {"b", "b.kesh"}});
  EXPECT_NE(two.find("    \"a\": \"a.kesh\",\n    \"b\": \"b.kesh\"\n  }\n}\n"), std::string::npos);
}

TEST(Init, QuotedTextEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain name", "\"plain name\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\x01\\x1f\\x7f\""},
      {"bad\xff\xc3", "\"bad\\xff\\xc3\""},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},   // letters and symbols as they are
      {"nb\xc2\xa0sp\xe2\x80\xa8", "\"nb\\u00a0sp\\u2028\""},        // other spaces are not printable
      {"\xf3\xa0\x80\x81", "\"\\U000e0001\""},                        // a format character beyond the BMP
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(quotedText(input), expected) << input;
}
