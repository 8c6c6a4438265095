// Tests of the IPC mode's lines and its standard-input loop.
#include "ipc_mode.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "env.h"
#include "ipc_lines.h"
#include "line_reader.h"
#include "state.h"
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
  globalEnv = NewEnv(nullptr);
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
      {"an over-long line ends the input; collected text still runs", "a\n" + overLong + "\n__KESH_END__\nb\n", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(completions(c.input), c.completions) << c.why;
}

TEST(IpcStdinLoop, EachRunStartsWithTheHaltFlagClear) {
  globalEnv = NewEnv(nullptr);
  stopExecution = 1;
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

TEST(IpcModeProgram, PortThatDoesNotOpenEndsWithStatusOneAndNoOutput) {
  ProgramProcess ipc({KESH_ORCHESTRATOR_PATH, "-ipc", "-port", "/nonexistent/tty"});
  ipc.closeInput();
  EXPECT_EQ(ipc.waitExit(std::chrono::seconds(60)), 1);
  EXPECT_EQ(ipc.output(), "");
  EXPECT_EQ(ipc.errors(), "");
}

}  // namespace
