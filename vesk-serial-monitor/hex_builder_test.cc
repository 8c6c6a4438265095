// Intel HEX artifacts: records, checksums, addresses past 64 KiB, names, and
// the -build mode read back by a real HEX reader.
#include "hex_builder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "file_read.h"
#include "testing/blocked_fifo_writer.h"
#include "testing/program_process.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

/// The bytes a HEX text describes, checking every record on the way.
std::string decodeHex(const std::string& text) {
  // upper holds the address bits set by the last type 04 record, already shifted into the top 16
  // bits; ended marks the end record, so any record after it fails.
  std::string bytes;
  uint32_t upper = 0;
  bool ended = false;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_FALSE(ended) << "record after the end record";
    // Eleven characters are the colon plus the five bytes every record has (count, two address
    // bytes, type, checksum); the colon and the digit pairs make the length odd.
    EXPECT_TRUE(line.size() >= 11 && line[0] == ':' && line.size() % 2 == 1) << line;
    std::vector<uint8_t> raw;
    // Each pair of digits after the colon becomes one byte, the checksum included.
    for (size_t i = 1; i + 1 < line.size(); i += 2) raw.push_back(static_cast<uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
    EXPECT_EQ(line.find_first_not_of(":0123456789ABCDEF"), std::string::npos) << "upper-case digits: " << line;
    uint8_t sum = 0;
    for (uint8_t b : raw) sum = static_cast<uint8_t>(sum + b);
    EXPECT_EQ(sum, 0) << "checksum: " << line;
    // The count byte must match the data actually present between the four header bytes and the
    // checksum.
    EXPECT_EQ(raw.size(), raw[0] + 5u) << line;
    uint32_t address = upper + (raw[1] << 8 | raw[2]);
    switch (raw[3]) {
      case 0:
        // Data records must follow each other with no gap or overlap, so each address equals the
        // number of bytes decoded so far.
        EXPECT_EQ(address, bytes.size()) << "records follow each other: " << line;
        bytes.append(raw.begin() + 4, raw.end() - 1);
        break;
      case 1:
        EXPECT_EQ(line, ":00000001FF");
        ended = true;
        break;
      case 4:
        // The two data bytes give the upper 16 address bits for the records that follow: 00 01
        // sets upper to 0x10000.
        upper = static_cast<uint32_t>(raw[4] << 8 | raw[5]) << 16;
        break;
      default:
        ADD_FAILURE() << "unexpected record type: " << line;
    }
  }
  EXPECT_TRUE(ended);
  return bytes;
}

std::string randomBytes(size_t n) {
  // A fixed seed makes the bytes the same on every run; each char keeps the low 8 bits of a draw.
  std::mt19937 gen(42);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(gen());
  return bytes;
}

TEST(HexBuilderTest, WritesRecordsAsTheFormatSays) {
  EXPECT_EQ(formatHex(""), ":00000001FF\n");
  EXPECT_EQ(formatHex("A"), ":0100000041BE\n:00000001FF\n");
  EXPECT_EQ(formatHex(std::string(17, 'x')),
            ":100000007878787878787878787878787878787870\n"
            ":010010007877\n"
            ":00000001FF\n");
}

TEST(HexBuilderTest, EveryLengthReadsBackWithExtendedAddressesPast64KiB) {
  // The lengths lie on and around the 64 KiB boundary, plus one that crosses it three times.
  for (size_t n : {size_t{16}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{200000}}) {
    const std::string bytes = randomBytes(n);
    const std::string hex = formatHex(bytes);
    EXPECT_EQ(decodeHex(hex), bytes) << n << " bytes";
    // Type 04 records come only at multiples of 65536 below n, so there are (n - 1) / 65536 of
    // them. For example, 65536 bytes need none, 65537 need one and 200000 need three.
    EXPECT_EQ(countOf(hex, ":02000004"), (n - 1) / 65536) << n << " bytes";
  }
  const std::string hex = formatHex(randomBytes(65537));
  // The 65,537th byte sits at offset 65536, so it follows the type 04 record with upper 0001, and
  // its own record has address 0000.
  EXPECT_NE(hex.find("\n:020000040001F9\n:01000000"), std::string::npos) << "type 04 then the 65,537th byte at 0000";
}

// Suffixes are removed case-sensitively and in a fixed order, ".kesh" first. So "a.lisp.kesh"
// loses both, "a.kesh.lisp" loses only ".lisp", and a ".kesh" in a folder name stays.
TEST(HexBuilderTest, NamesTheArtifactAfterTheScript) {
  const struct {
    const char* script;
    const char* artifact;
  } cases[] = {
      {"a.kesh", "a.hex"},        {"a.lisp", "a.hex"},     {"a.lisp.kesh", "a.hex"},
      {"a.kesh.lisp", "a.kesh.hex"}, {"a.txt", "a.txt.hex"}, {"a.KESH", "a.KESH.hex"},
      {"/d.kesh/a", "/d.kesh/a.hex"}, {".kesh", ".hex"},
  };
  for (const auto& c : cases) EXPECT_EQ(hexOutputName(c.script), c.artifact) << c.script;
}

/// A scratch folder, removed with everything in it.
class HexBuildProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kesh-hex-XXXXXX";
    // mkdtemp replaces the X's in pattern in place and creates the folder, so pattern has to be a
    // writable array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  static std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  /// Runs the orchestrator in the scratch folder, expecting exit status
  /// `status`; its standard output.
  std::string runOrchestrator(std::vector<std::string> args, int status = 0) {
    args.insert(args.begin(), KESH_ORCHESTRATOR_PATH);
    ProgramProcess program(args, dir_);
    // args[2] is the script name, after the program path and "-build".
    EXPECT_EQ(program.waitExit(seconds(60)), status) << args[2];
    return program.output();
  }

  fs::path dir_;
};

const std::string kMagenta = "\x1b[38;5;201m", kRed = "\x1b[38;5;196m", kDarkGreen = "\x1b[38;5;28m",
                  kReset = "\x1b[0m";

TEST_F(HexBuildProgramTest, BuildsAnArtifactThatAHexToolReadsBack) {
  // 70000 bytes cross the 64 KiB boundary, so the artifact carries a type 04 record that objcopy
  // must honour as well.
  const std::string script = randomBytes(70000);
  writeFile("big.kesh", script);
  EXPECT_EQ(runOrchestrator({"-build", "big.kesh", "-ipc", "-stop"}),
            kMagenta + "\n[COMPILER] Building big.kesh to .hex...\n" + kReset + kDarkGreen +
                "[SYS] Binary Hex artifact generated: big.hex\n" + kReset);

  struct stat info {};
  ASSERT_EQ(stat((dir_ / "big.hex").c_str(), &info), 0);
  // The umask can only be read by setting it, so it is set to 0 and restored at once; the
  // artifact's mode is 0644 less the bits the umask removes.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0644 & ~mask);

  // objcopy converts the HEX text back into a raw binary, reading the records independently of
  // decodeHex.
  ProgramProcess objcopy({"/usr/bin/objcopy", "-I", "ihex", "-O", "binary", "big.hex", "big.bin"}, dir_);
  ASSERT_EQ(objcopy.waitExit(seconds(60)), 0) << objcopy.errors();
  EXPECT_TRUE(readFile(dir_ / "big.bin") == script) << "objcopy reads back other bytes";

  writeFile("big.kesh", "A");
  runOrchestrator({"-build", "big.kesh"});
  EXPECT_EQ(readFile(dir_ / "big.hex"), ":0100000041BE\n:00000001FF\n") << "a second build replaces the first";

  // A link at the artifact's name (a cloned project may carry one) is replaced,
  // never written through.
  writeFile("outside.txt", "keep me");
  fs::remove(dir_ / "big.hex");
  fs::create_symlink(dir_ / "outside.txt", dir_ / "big.hex");
  runOrchestrator({"-build", "big.kesh"});
  EXPECT_EQ(readFile(dir_ / "outside.txt"), "keep me");
  EXPECT_FALSE(fs::is_symlink(dir_ / "big.hex"));
  EXPECT_EQ(readFile(dir_ / "big.hex"), ":0100000041BE\n:00000001FF\n");
  // The folder holds big.kesh, big.hex, big.bin and outside.txt; a fifth entry would be a leftover
  // temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 4) << "no temporary file left";
}

TEST_F(HexBuildProgramTest, ReportsFailuresAndEndsWithStatusOne) {
  // A pipe and a file over the bound are refused unread, the large one saying
  // why; the pipe is never even opened, which would release a writer waiting on it.
  BlockedFifoWriter pipe((dir_ / "pipe.kesh").string());
  // One byte over kMaxScriptFileBytes is enough for the size refusal.
  writeFile("huge.kesh", std::string(kMaxScriptFileBytes + 1, ' '));
  const struct {
    std::string name, why;
  } refusals[] = {
      {"missing", "[!] File access denied."},
      {"pipe", "[!] File access denied."},
      {"huge", "[!] Not built: script file larger than 1048576 bytes."},
  };
  for (const auto& r : refusals) {
    EXPECT_EQ(runOrchestrator({"-build", r.name + ".kesh"}, 1),
              kMagenta + "\n[COMPILER] Building " + r.name + ".kesh to .hex...\n" + kReset + kRed + r.why + kReset +
                  "\n");
    EXPECT_FALSE(fs::exists(dir_ / (r.name + ".hex"))) << r.name;
  }
  // This is checked after all three builds, so no run opened the pipe, not even the one for
  // pipe.kesh.
  EXPECT_TRUE(pipe.neverOpenedForReading());

  // A folder in the artifact's place cannot be replaced, not even by root.
  writeFile("blocked.kesh", "(LOG 1)");
  // The folder at blocked.hex makes the write fail after the script was read, which gives the
  // write-failure message and status 1.
  fs::create_directory(dir_ / "blocked.hex");
  EXPECT_EQ(runOrchestrator({"-build", "blocked.kesh"}, 1),
            kMagenta + "\n[COMPILER] Building blocked.kesh to .hex...\n" + kReset + kRed +
                "[!] Failed to write hex artifact." + kReset + "\n");
}

}  // namespace
