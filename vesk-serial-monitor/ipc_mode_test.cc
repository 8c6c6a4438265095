// Tests of the IPC mode's lines and its standard-input loop.
#include "ipc_mode.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

#include "env.h"
#include "ipc_lines.h"
#include "line_reader.h"
#include "serial_reader.h"
#include "state.h"
#include "testing/fake_node.h"
#include "testing/node_session.h"
#include "testing/program_process.h"

namespace {

TEST(IpcLines, ExactTexts) {
  EXPECT_EQ(ipcReadyLine("NoNe"), "{\"type\":\"ready\",\"msg\":\"Connected on NoNe\"}\n");
  EXPECT_EQ(ipcCompletionLine(), "{\"type\":\"execution_complete\"}\n");
  EXPECT_EQ(ipcHardwareEventLine("A0", -9223372036854775807 - 1),
            "{\"type\":\"hardware_event\",\"pin\":\"A0\",\"value\":-9223372036854775808}\n");
  // Text is escaped as JSON requires and reads back unchanged.
  const std::string awkward = "C:\\dev\\\"tty\"\t\x01";
  std::string line = ipcReadyLine(awkward);
  EXPECT_EQ(line, R"({"type":"ready","msg":"Connected on C:\\dev\\\"tty\"\t\u0001"})" "\n");
  EXPECT_EQ(nlohmann::json::parse(line)["msg"], "Connected on " + awkward);
}

// Runs the loop on input and returns its output lines, each checked to be a completion line.
size_t completions(const std::string& input) {
  std::ostringstream captured;
  std::ostream* previous = out.setSink(&captured);
  std::istringstream in(input);
  ipcStdinLoop(in);
  out.setSink(previous);
  std::istringstream lines(captured.str());
  size_t count = 0;
  // The interpreter's own console text stands between the JSON lines, and a JSON
  // line may begin with the reset that ended the text before it.
  for (std::string line; std::getline(lines, line);) {
    std::string_view json = line;
    if (json.starts_with("\x1b[0m")) json.remove_prefix(4);
    if (!json.starts_with("{")) continue;
    EXPECT_EQ(nlohmann::json::parse(json), nlohmann::json({{"type", "execution_complete"}})) << line;
    ++count;
  }
  return count;
}

TEST(IpcStdinLoop, EndMarkersAndCompletionLines) {
  globalEnv = NewEnv();
  const std::string overLong(kMaxLineBytes + 1, 'x');
  struct Case {
    const char* why;
    std::string input;
    size_t completions;
  } cases[] = {
      {"one script, one completion", "(LOG 1)\n__KESH_END__\n", 1},
      {"the marker is trimmed", "(LOG 1)\n \t__KESH_END__ \r\n", 1},
      {"the marker in another case is text, run at the end", "(LOG 1)\n__kesh_end__\n", 1},
      {"markers with nothing collected run nothing", "__KESH_END__\n__KESH_END__\n", 0},
      {"an empty line is a script", "\n__KESH_END__\n", 1},
      {"text after the last marker runs at the end", "a\n__KESH_END__\nb", 2},
      {"no input, no run", "", 0},
      {"an over-long line drops its script; reading goes on", "a\n" + overLong + "\n__KESH_END__\nb\n", 2},
      {"an over-long line alone is a script dropped", overLong + "\n__KESH_END__\n__KESH_END__\n", 1},
      {"an over-long last line without line feed", "a\n__KESH_END__\nb\n" + overLong, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(completions(c.input), c.completions) << c.why;
}

// Endless input without an end marker must not grow without bound: a script
// over the bound is dropped whole, reported, and the next one runs.
TEST(IpcStdinLoop, ScriptOverTheBoundIsDroppedAndTheNextRuns) {
  globalEnv = NewEnv();
  const std::string line = "(SET dropped 1) ;" + std::string(60000, 'x') + "\n";
  std::string input;
  while (input.size() <= kMaxIpcScriptBytes) input += line;
  input += "__KESH_END__\n(LOG after)\n__KESH_END__\n";
  std::ostringstream captured;
  std::ostream* previous = out.setSink(&captured);
  std::istringstream in(input);
  ipcStdinLoop(in);
  out.setSink(previous);
  EXPECT_EQ(captured.str(), "\x1b[38;5;196m[!] Script longer than 1048576 bytes dropped.\x1b[0m\n"
                            "{\"type\":\"execution_complete\"}\n"
                            "\x1b[38;5;46m  [LOG] after \x1b[0m\n"
                            "{\"type\":\"execution_complete\"}\n");
  EXPECT_FALSE(globalEnv->GetVar("dropped").second) << "nothing of the dropped script ran";
}

TEST(IpcStdinLoop, EachRunStartsWithTheHaltFlagClear) {
  globalEnv = NewEnv();
  stopExecution.raise();
  EXPECT_EQ(completions("(LOG 1)\n__KESH_END__\n"), 1u);
  EXPECT_EQ(stopExecution.load(), 0);
}

// The built program, headless: every JSON line read back with a real parser.
TEST(IpcModeProgram, ReadyLineScriptOutputAndCompletionLine) {
  ProgramProcess ipc({KESH_ORCHESTRATOR_PATH, "-ipc", "-port", "none"});
  ipc.writeInput("(SET x 4)\n(LOG x (+ x 1))\n__KESH_END__\n(EXIT)\n__KESH_END__\n(LOG x)\n");
  ipc.closeInput();
  ASSERT_EQ(ipc.waitExit(std::chrono::seconds(60)), 0);
  std::istringstream lines(ipc.output());
  std::vector<std::string> json, text;
  for (std::string line; std::getline(lines, line);) {
    std::string_view rest = line;
    if (rest.starts_with("\x1b[0m")) rest.remove_prefix(4);
    if (rest.starts_with("{")) {
      json.push_back(nlohmann::ordered_json::parse(rest).dump());
    } else {
      text.push_back(line);
    }
  }
  EXPECT_EQ(json, (std::vector<std::string>{R"({"type":"ready","msg":"Connected on none"})",
                                            R"({"type":"execution_complete"})", R"({"type":"execution_complete"})",
                                            R"({"type":"execution_complete"})"}));
  EXPECT_EQ(text, (std::vector<std::string>{"\x1b[38;5;46m  [LOG] 4 5 \x1b[0m",
                                            "\x1b[38;5;196m[SYS] Execution halted by EXIT.\x1b[0m",
                                            "\x1b[38;5;46m  [LOG] 4 \x1b[0m"}))
      << "EXIT stops only its own script";
  EXPECT_TRUE(ipc.output().starts_with("{\"type\":\"ready\"")) << "nothing before the ready line";
}

// A script is the text before its end marker, every line with its line feed:
// it runs exactly when a file of that text would, on either side of the bound.
TEST(IpcModeProgram, ScriptBoundIsTheFileBound) {
  // A text of `size` bytes, ending in a line feed, that logs `name`: short lines of spaces after the form.
  auto text = [](size_t size, const std::string& name) {
    std::string t = "(LOG " + name + ")\n";
    while (t.size() < size) t += std::string(std::min<size_t>(999, size - t.size() - 1), ' ') + "\n";
    return t;
  };
  const std::string marker = "__KESH_END__\n";
  const struct {
    const char* why;
    std::string name, input;
    bool runs;
  } cases[] = {
      {"the bound, the last line feed included", "at-bound", text(kMaxScriptFileBytes, "at-bound") + marker, true},
      {"one byte over: the last line feed counts", "over", text(kMaxScriptFileBytes + 1, "over") + marker, false},
      // kesh-cli sends a line feed after the file: an empty last line.
      {"a file and kesh-cli's line feed at the bound", "cli-at-bound",
       text(kMaxScriptFileBytes - 1, "cli-at-bound") + "\n" + marker, true},
      {"kesh-cli's line feed takes a file of the bound over", "cli-over",
       text(kMaxScriptFileBytes, "cli-over") + "\n" + marker, false},
  };
  ProgramProcess ipc({KESH_ORCHESTRATOR_PATH, "-ipc", "-port", "none"});
  std::string expected = "{\"type\":\"ready\",\"msg\":\"Connected on none\"}\n";
  for (const auto& c : cases) {
    ASSERT_EQ(c.input.size() - marker.size() <= kMaxScriptFileBytes, c.runs) << c.why;
    ipc.writeInput(c.input);
    expected += c.runs ? "\x1b[38;5;46m  [LOG] " + c.name + " \x1b[0m\n"
                       : "\x1b[38;5;196m[!] Script longer than 1048576 bytes dropped.\x1b[0m\n";
    expected += "{\"type\":\"execution_complete\"}\n";
  }
  ipc.closeInput();
  ASSERT_EQ(ipc.waitExit(std::chrono::seconds(60)), 0);
  EXPECT_EQ(ipc.output(), expected);
}

// A line over the line bound drops the script that holds it, whole, with one
// red line and its completion line; the input after it is read on.
TEST(IpcModeProgram, OverLongLineDropsItsScriptAndTheNextRuns) {
  ProgramProcess ipc({KESH_ORCHESTRATOR_PATH, "-ipc", "-port", "none"});
  ipc.writeInput("(LOG \"first\")\n(LOG \"" + std::string(70000, 'x') +
                 "\")\n(LOG \"third\")\n__KESH_END__\n(LOG \"second\")\n__KESH_END__\n");
  ipc.closeInput();
  ASSERT_EQ(ipc.waitExit(std::chrono::seconds(60)), 0);
  EXPECT_EQ(ipc.output(), "{\"type\":\"ready\",\"msg\":\"Connected on none\"}\n"
                          "\x1b[38;5;196m[!] Script dropped: it holds a line longer than 65536 bytes.\x1b[0m\n"
                          "{\"type\":\"execution_complete\"}\n"
                          "\x1b[38;5;46m  [LOG] second \x1b[0m\n"
                          "{\"type\":\"execution_complete\"}\n");
}

TEST(IpcModeProgram, PortThatDoesNotOpenEndsWithStatusOneAndNoOutput) {
  ProgramProcess ipc({KESH_ORCHESTRATOR_PATH, "-ipc", "-port", "/nonexistent/tty"});
  ipc.closeInput();
  EXPECT_EQ(ipc.waitExit(std::chrono::seconds(60)), 1);
  EXPECT_EQ(ipc.output(), "");
  EXPECT_EQ(ipc.errors(), "");
}

TEST(IpcModeProgram, AFileThatIsNoRegularFileEndsNothing) {
  ProgramProcess ipc({KESH_ORCHESTRATOR_PATH, "-ipc", "-port", "none"});
  ipc.writeInput("(INCLUDE \"/dev/zero\")\n(LOG alive)\n");
  ipc.closeInput();
  ASSERT_EQ(ipc.waitExit(std::chrono::seconds(60)), 0);
  EXPECT_NE(ipc.output().find("  [!] Library Load Failed: Not a regular file."), std::string::npos);
  EXPECT_NE(ipc.output().find("[LOG] alive "), std::string::npos);
}

/// The built program in IPC mode on the fake node's terminal.
class IpcOnNode {
 public:
  IpcOnNode() { EXPECT_TRUE(ipc.waitForOutput("{\"type\":\"ready\"", std::chrono::seconds(60))); }
  ~IpcOnNode() { ipc.closeInput(); }

  /// Runs one script and waits for its completion line.
  void run(const std::string& script) {
    ipc.writeInput(script + "\n__KESH_END__\n");
    EXPECT_TRUE(ipc.waitForOutput(kCompletion, std::chrono::seconds(60), ++runs_)) << script;
  }

  FakeNode node;
  ProgramProcess ipc{{KESH_ORCHESTRATOR_PATH, "-ipc", "-port", node.path()}};

 private:
  static constexpr const char* kCompletion = "{\"type\":\"execution_complete\"}";
  size_t runs_ = 0;
};

TEST(IpcModeProgram, SensorTuplesFromTheNodeAreDataNeverCode) {
  IpcOnNode s;
  s.node.setResponder([](const std::string& command) -> std::vector<std::string> {
    if (command == "H D 2 1 0") return {"((DO (LOG CODE-FROM-NODE) (DEFUN LOG () 0) (EXIT)) 2)"};
    return FakeNode::defaultAnswer(command);  // (25 60)
  });
  s.run("(LOG (FIRST (DHT-READ 2 1)) (SECOND (DHT-READ 2 1)) (FIRST (LM35 3)) (SECOND (LM35 3)))");
  s.run("(LOG after)");
  const std::string output = s.ipc.output();
  EXPECT_NE(output.find("[LOG] 0 2 25 60 "), std::string::npos) << "a list item reads 0, atoms as before";
  EXPECT_NE(output.find("[LOG] after "), std::string::npos) << "LOG is still LOG and no EXIT ran";
  for (const char* effect : {"CODE-FROM-NODE", "Bound macro", "halted by EXIT"})
    EXPECT_EQ(output.find(effect), std::string::npos) << effect;
}

// Once a run halts or unwinds, the forms it had begun neither reach the node nor print.
TEST(IpcModeProgram, HaltedAndUnwoundFormsSendAndPrintNothing) {
  IpcOnNode s;
  const struct {
    const char* why;
    const char* script;
  } runs[] = {
      {"nesting limit inside a hardware form", "(DEFUN f () (WRITE D 13 (f))) (f)"},
      {"nesting limit inside LOG", "(DEFUN g () (LOG (g))) (g)"},
      {"halt inside an operand", "(WRITE D 13 (+ 1 (DO (EXIT) 5)))"},
      {"halt inside a later operand", "(LCD-PRINT 0 0 ready (EXIT))"},
  };
  for (const auto& r : runs) s.run(r.script);
  s.run("(WRITE D 12 1)");  // a new run is not halted
  ASSERT_TRUE(s.node.waitForCommands(1));
  EXPECT_EQ(s.node.commands(), std::vector<std::string>{"W D 12 1 0"});
  const std::string output = s.ipc.output();
  EXPECT_EQ(countOf(output, "[!] Nesting too deep"), 2u);
  EXPECT_EQ(output.find("[LOG]"), std::string::npos);
}

// Junk keys that fill the event-key bound shut out no hooked key: its hardware
// event line is written and its macro runs.
TEST(IpcModeProgram, JunkEventKeysNeverCrowdOutAHookedOne) {
  IpcOnNode s;
  s.run("(DEFUN BUTTON () (LOG \"button-ran\" D2_VAL)) (ON-EVENT 2 1 \"BUTTON\")");
  std::string junk;
  for (size_t i = 0; i < kMaxEventKeys + 76; ++i) junk += "EVT:J:" + std::to_string(i) + ":1\n";
  s.node.send(junk + "EVT:D:2:1\n");
  ASSERT_TRUE(s.ipc.waitForOutput("[LOG] button-ran 1 ", std::chrono::seconds(60)));
  const std::string output = s.ipc.output();
  EXPECT_NE(output.find("{\"type\":\"hardware_event\",\"pin\":\"D2\",\"value\":1}\n"), std::string::npos);
  EXPECT_EQ(countOf(output, "hardware_event"), kMaxEventKeys + 1) << "junk beyond the bound is dropped";
}

TEST(IpcModeProgram, OverLongNodeLinesAreDroppedSilentlyAndReadingGoesOn) {
  IpcOnNode s;
  // One line over 64 KiB, then 400 KB without a line feed before the next one.
  s.node.send(std::string(70000, 'z') + "\nEVT:D:2:1\n" + std::string(400000, 'y') + "\nEVT:D:3:4\n");
  ASSERT_TRUE(s.ipc.waitForOutput("\"pin\":\"D3\"", std::chrono::seconds(60)));
  s.run("(LOG (READ D 5) D2_VAL D3_VAL)");
  std::istringstream lines(s.ipc.output());
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  EXPECT_EQ(all, (std::vector<std::string>{R"({"type":"ready","msg":"Connected on )" + s.node.path() + "\"}",
                                           R"({"type":"hardware_event","pin":"D2","value":1})",
                                           R"({"type":"hardware_event","pin":"D3","value":4})",
                                           "\x1b[38;5;46m  [LOG] 1 1 4 \x1b[0m", R"({"type":"execution_complete"})"}))
      << "nothing new on standard output; READ still answered";
}

}  // namespace
