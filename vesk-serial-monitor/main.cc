// kesh-orchestrator: entry point. Reads the command line and runs the first
// mode that applies: -build, -flash, -stop, -send, -ipc, else the console monitor.
#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "console_monitor.h"
#include "hex_builder.h"
#include "ipc_mode.h"
#include "one_shot_client.h"
#include "process_end.h"

namespace {

int runMode(const Options& options) {
  if (!options.build.empty()) return buildHex(options.build) ? 0 : 1;
  if (!options.flash.empty()) return runFlashClient(options.flash);
  if (options.stop) return runStopClient();
  if (!options.send.empty()) return runSendClient(options.send);
  // Both modes below leave threads running (serial reader, event macros), so
  // the process ends without tearing down the state they use.
  if (options.ipc) endProcess(runIPCMode(options.port, static_cast<unsigned>(options.baud)));
  endProcess(runConsoleMonitor(options.port, options.baud));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  CommandLine commandLine = readCommandLine(argc > 0 ? argv[0] : "kesh-orchestrator", args);
  if (!commandLine.proceed) {
    std::cerr << commandLine.errorText << std::flush;
    return commandLine.exitStatus;
  }
  return runMode(commandLine.options);
}
