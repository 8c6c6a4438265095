// Test helper: compiling sketch text for syntax with the host compiler and the
// AVR cross compiler, against a stand-in of the board core's header.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"

// A stand-in for the board core's header: the declarations that sketches and
// the helper block use, with the parameter types of the real core.
inline constexpr const char* kStandInCore = R"(#include <stddef.h>
#include <stdint.h>
#define HIGH 0x1
#define LOW 0x0
#define INPUT 0x0
#define OUTPUT 0x1
#define INPUT_PULLUP 0x2
#define CHANGE 1
#define A0 14
#define constrain(amt, low, high) ((amt) < (low) ? (low) : ((amt) > (high) ? (high) : (amt)))
#define digitalPinToInterrupt(p) ((p) == 2 ? 0 : ((p) == 3 ? 1 : -1))
void pinMode(uint8_t pin, uint8_t mode);
void digitalWrite(uint8_t pin, uint8_t val);
int digitalRead(uint8_t pin);
int analogRead(uint8_t pin);
void analogWrite(uint8_t pin, int val);
unsigned long millis(void);
unsigned long micros(void);
void delay(unsigned long ms);
void delayMicroseconds(unsigned int us);
unsigned long pulseIn(uint8_t pin, uint8_t state, unsigned long timeout);
long map(long x, long inMin, long inMax, long outMin, long outMax);
long random(long low, long high);
void tone(uint8_t pin, unsigned int frequency, unsigned long duration = 0);
void attachInterrupt(uint8_t interruptNum, void (*handler)(void), int mode);
struct SerialPort {
  void begin(unsigned long baud);
  size_t write(uint8_t b);
  size_t print(const char* s);
  size_t print(int n);
  size_t println(const char* s);
  size_t println(int n);
  size_t println(void);
};
extern SerialPort Serial;
int SPI_TransferI(int v);
)";

/// A scratch folder, removed with the value.
struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kesh-sketch-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~ScratchDir() { std::filesystem::remove_all(path); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
};

inline int runCompiler(const std::vector<std::string>& argv, std::string* output) {
  ChildOptions options;
  options.in = StreamMode::Null;
  options.out = StreamMode::Pipe;
  options.errIntoOut = true;
  std::string error;
  auto child = ChildProcess::start(argv, options, &error);
  if (!child) {
    *output = error;
    return -1;
  }
  *output = child->readAllOutput();
  return child->wait();
}

/// Compiles the stand-in core header followed by text, for syntax only, with
/// g++ and with avr-g++ for the ATmega328P, each if on PATH, and expects both to
/// succeed. Returns how many compilers ran.
inline int expectCompilesForHostAndAvr(std::string_view text, const std::vector<std::string>& warningFlags) {
  ScratchDir dir;
  std::ofstream(dir.path / "Arduino.h") << kStandInCore;
  std::ofstream(dir.path / "sketch.cpp") << "#include <Arduino.h>\n" << text;
  struct Target {
    std::string compiler;
    std::vector<std::string> flags;
  };
  int compiled = 0;
  for (const Target& t : {Target{"g++", {}}, Target{"avr-g++", {"-mmcu=atmega328p", "-DF_CPU=16000000L", "-Os"}}}) {
    if (findOnPath(t.compiler).empty()) continue;
    std::vector<std::string> argv{t.compiler};
    argv.insert(argv.end(), t.flags.begin(), t.flags.end());
    for (std::string f : {"-fsyntax-only", "-x", "c++", "-std=gnu++11"}) argv.push_back(f);
    argv.insert(argv.end(), warningFlags.begin(), warningFlags.end());
    for (std::string f : {std::string("-I"), dir.path.string(), (dir.path / "sketch.cpp").string()}) argv.push_back(f);
    std::string output;
    EXPECT_EQ(runCompiler(argv, &output), 0) << t.compiler << ":\n" << output;
    ++compiled;
  }
  return compiled;
}
