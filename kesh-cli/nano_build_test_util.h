// Test helper: compiling and linking sketches for the Arduino Nano against the
// board's real AVR core and its bundled Wire, SPI and SoftwareSerial libraries,
// with the flags of the Arduino build.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sketch_compile_test_util.h"

namespace nano {

namespace fs = std::filesystem;

/// Where Debian's package puts the Arduino AVR core.
inline const fs::path kCoreRoot = "/usr/share/arduino/hardware/arduino/avr";
inline const std::vector<std::string> kLibraries = {"Wire", "SPI", "SoftwareSerial"};
/// Flags of the core's own sources: no warnings, and the limit that the core's
/// String expects from a newer compiler's float.h, taken from this compiler.
inline const std::vector<std::string> kCoreOnlyFlags = {"-w", "-DDECIMAL_DIG=__DECIMAL_DIG__"};
/// How many compilers run at once while the core is built.
inline constexpr size_t kParallelCompiles = 4;

inline std::vector<std::string> targetFlags() {
  return {"-mmcu=atmega328p", "-DF_CPU=16000000L", "-DARDUINO=10813", "-DARDUINO_AVR_NANO", "-DARDUINO_ARCH_AVR",
          "-Os", "-ffunction-sections", "-fdata-sections"};
}

inline std::vector<std::string> includeFlags() {
  std::vector<std::string> flags{"-I" + (kCoreRoot / "cores/arduino").string(),
                                 "-I" + (kCoreRoot / "variants/eightanaloginputs").string()};
  for (const std::string& lib : kLibraries) flags.push_back("-I" + (kCoreRoot / "libraries" / lib / "src").string());
  return flags;
}

/// The language flags of the Arduino build for one source file.
inline std::vector<std::string> languageFlags(const fs::path& source) {
  std::string ext = source.extension().string();
  if (ext == ".c") return {"-std=gnu11"};
  if (ext == ".S") return {"-x", "assembler-with-cpp"};
  return {"-std=gnu++11", "-fpermissive", "-fno-exceptions", "-fno-threadsafe-statics", "-Wno-error=narrowing"};
}

/// Every source of the core and the three libraries.
inline std::vector<fs::path> coreSources() {
  std::vector<fs::path> dirs{kCoreRoot / "cores/arduino"};
  for (const std::string& lib : kLibraries) dirs.push_back(kCoreRoot / "libraries" / lib / "src");
  std::vector<fs::path> sources;
  for (const fs::path& dir : dirs) {
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      std::string ext = entry.path().extension().string();
      if (ext == ".c" || ext == ".cpp" || ext == ".S") sources.push_back(entry.path());
    }
  }
  return sources;
}

/// The core and libraries built once into an archive in a scratch folder; each
/// sketch is then compiled and linked against it.
class Build {
 public:
  /// The build of this test process, made on first use; nullptr when the
  /// cross compiler is not installed.
  static Build* shared() {
    static std::unique_ptr<Build> build = findOnPath("avr-g++").empty() ? nullptr : std::unique_ptr<Build>(new Build);
    return build.get();
  }

  /// Empty when the core built; else what went wrong.
  const std::string& coreError() const { return coreError_; }

  /// Compiles "#include <Arduino.h>" and the sketch with extra warning flags, and
  /// links it into an ELF image. Empty on success; else the compiler's output.
  std::string compileAndLink(std::string_view sketch, std::string_view name,
                             const std::vector<std::string>& warningFlags) {
    fs::path source = dir_.path / (std::string(name) + ".cpp");
    std::ofstream(source) << "#include <Arduino.h>\n" << sketch;
    fs::path object = source;
    object.replace_extension(".o");
    std::string output;
    if (run(compileArgs(source, object, warningFlags), &output) != 0) return "compile:\n" + output;
    fs::path elf = source;
    elf.replace_extension(".elf");
    std::vector<std::string> link{"avr-gcc", "-mmcu=atmega328p", "-Os", "-Wl,--gc-sections", "-o", elf.string(),
                                  object.string(), archive_.string(), "-lm"};
    if (run(link, &output) != 0) return "link:\n" + output;
    if (!fs::exists(elf) || fs::file_size(elf) == 0) return "link: no image written";
    return "";
  }

 private:
  Build() : archive_(dir_.path / "core.a") { buildCore(); }

  std::vector<std::string> compileArgs(const fs::path& source, const fs::path& object,
                                       const std::vector<std::string>& extra) const {
    std::string ext = source.extension().string();
    std::vector<std::string> argv{ext == ".c" || ext == ".S" ? "avr-gcc" : "avr-g++", "-c"};
    for (const auto& group : {targetFlags(), languageFlags(source), extra, includeFlags()}) {
      argv.insert(argv.end(), group.begin(), group.end());
    }
    for (std::string a : {source.string(), std::string("-o"), object.string()}) argv.push_back(a);
    return argv;
  }

  static int run(const std::vector<std::string>& argv, std::string* output) { return runCompiler(argv, output); }

  /// Compiles the core's sources a few at a time, then archives the objects.
  void buildCore() {
    std::vector<fs::path> sources = coreSources();
    if (sources.empty()) {
      coreError_ = "no core sources under " + kCoreRoot.string() + " (package arduino-core-avr)";
      return;
    }
    std::vector<std::string> archive{"avr-ar", "rcs", archive_.string()};
    for (size_t first = 0; first < sources.size() && coreError_.empty(); first += kParallelCompiles) {
      std::vector<std::pair<fs::path, ChildProcess>> running;
      for (size_t i = first; i < std::min(sources.size(), first + kParallelCompiles); ++i) {
        fs::path object = dir_.path / ("core-" + std::to_string(i) + ".o");
        archive.push_back(object.string());
        ChildOptions options;
        options.in = StreamMode::Null;
        options.out = StreamMode::Pipe;
        options.errIntoOut = true;
        std::string error;
        auto child = ChildProcess::start(compileArgs(sources[i], object, kCoreOnlyFlags), options, &error);
        if (!child) {
          coreError_ = error;
          break;
        }
        running.emplace_back(sources[i], std::move(*child));
      }
      for (auto& [source, child] : running) {
        std::string output = child.readAllOutput();
        if (child.wait() != 0 && coreError_.empty()) coreError_ = source.string() + ":\n" + output;
      }
    }
    std::string output;
    if (coreError_.empty() && run(archive, &output) != 0) coreError_ = "avr-ar:\n" + output;
  }

  ScratchDir dir_;
  fs::path archive_;
  std::string coreError_;
};

}  // namespace nano
