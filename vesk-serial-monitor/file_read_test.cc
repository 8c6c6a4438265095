// Whole-file reads: what is not a regular file is refused without being
// opened, even when it is renamed over a script path while that path is read.
#include "file_read.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "testing/blocked_fifo_writer.h"
#include "testing/program_process.h"

namespace {

namespace fs = std::filesystem;

// A script includes one path over and over while another thread keeps
// renaming a regular file and a FIFO over it in turn. Examining the path and
// then opening it by name again would now and then open the FIFO, releasing
// the writer blocked on it.
TEST(FileReadProgram, APipeRenamedOverAnIncludedPathIsNeverOpened) {
  std::string pattern = (fs::temp_directory_path() / "kesh-fifo-race-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const fs::path script = dir / "lib.kesh", regular = dir / "regular", staged = dir / "staged";
  std::ofstream(regular) << "(SET included (+ included 1))";
  {
    BlockedFifoWriter pipe((dir / "pipe").string());
    std::atomic<bool> racing{true};
    std::thread swapper([&] {
      while (racing) {
        // Links keep both originals; each rename swaps the script path at once.
        for (const fs::path& source : {regular, dir / "pipe"}) {
          ::link(source.c_str(), staged.c_str());
          ::rename(staged.c_str(), script.c_str());
        }
      }
    });
    ProgramProcess ipc({KESH_ORCHESTRATOR_PATH, "-ipc", "-port", "none"}, dir.string());
    ipc.writeInput("(SET included 0) (FOR i 0 20000 (INCLUDE lib.kesh)) (LOG count included)\n__KESH_END__\n");
    ipc.closeInput();
    EXPECT_EQ(ipc.waitExit(std::chrono::seconds(240)), 0);
    racing = false;
    swapper.join();

    const std::string text = ipc.output();
    EXPECT_NE(text.find("[!] Library Load Failed: Not a regular file."), std::string::npos) << "the pipe was met";
    EXPECT_NE(text.find("[LOG] count "), std::string::npos) << "the script ran to its end";
    EXPECT_EQ(text.find("[LOG] count 0 "), std::string::npos) << "the regular file was met";
    EXPECT_TRUE(pipe.neverOpenedForReading());
  }
  fs::remove_all(dir);
}

}  // namespace
