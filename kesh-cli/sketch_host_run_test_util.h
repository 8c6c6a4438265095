// Test helper: running a sketch's logic on the host. The sketch is compiled with
// g++ against the stand-in core header and a small core whose Serial writes to
// standard output; setup() runs once and loop() a few times, as on the board.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "sketch_compile_test_util.h"

namespace hostrun {

/// Pin names beyond the stand-in's A0, with the Nano's numbers.
inline constexpr const char* kMorePins = R"(
#define A1 15
#define A2 16
#define A3 17
#define A4 18
#define A5 19
#define A6 20
#define A7 21
)";

/// The core calls a sketch can make: Serial prints, time advances with each
/// delay, and every input reads 0.
inline constexpr const char* kHostCore = R"(#include <Arduino.h>
#include <stdio.h>
SerialPort Serial;
void SerialPort::begin(unsigned long) {}
size_t SerialPort::write(uint8_t b) { return fputc(b, stdout) == EOF ? 0 : 1; }
size_t SerialPort::print(const char* s) { return (size_t)printf("%s", s); }
size_t SerialPort::print(int n) { return (size_t)printf("%d", n); }
size_t SerialPort::println(const char* s) { return (size_t)printf("%s\n", s); }
size_t SerialPort::println(int n) { return (size_t)printf("%d\n", n); }
size_t SerialPort::println(void) { return (size_t)printf("\n"); }
static unsigned long nowMicros = 0;
void pinMode(uint8_t, uint8_t) {}
void digitalWrite(uint8_t, uint8_t) {}
int digitalRead(uint8_t) { return 0; }
int analogRead(uint8_t) { return 0; }
void analogWrite(uint8_t, int) {}
unsigned long millis(void) { return nowMicros / 1000; }
unsigned long micros(void) { return ++nowMicros; }
void delay(unsigned long ms) { nowMicros += ms * 1000; }
void delayMicroseconds(unsigned int us) { nowMicros += us; }
unsigned long pulseIn(uint8_t, uint8_t, unsigned long) { return 0; }
long map(long x, long inMin, long inMax, long outMin, long outMax) {
  return (x - inMin) * (outMax - outMin) / (inMax - inMin) + outMin;
}
long random(long low, long) { return low; }
void tone(uint8_t, unsigned int, unsigned long) {}
void attachInterrupt(uint8_t, void (*)(void), int) {}
int SPI_TransferI(int) { return 0; }
void setup();
void loop();
int main() {
  setup();
  for (int pass = 0; pass < 3; ++pass) loop();
  return 0;
}
)";

/// What the sketch printed on its serial port, or nullopt when it did not build
/// or run; why is then added as a test failure.
inline std::optional<std::string> serialOutput(std::string_view sketch) {
  ScratchDir dir;
  std::ofstream(dir.path / "Arduino.h") << kStandInCore << kMorePins;
  std::ofstream(dir.path / "sketch.cpp") << "#include <Arduino.h>\n" << sketch;
  std::ofstream(dir.path / "core.cpp") << kHostCore;
  std::string binary = (dir.path / "sketch").string();
  std::string output;
  if (runCompiler({"g++", "-std=gnu++11", "-w", "-I", dir.path.string(), (dir.path / "sketch.cpp").string(),
                   (dir.path / "core.cpp").string(), "-o", binary},
                  &output) != 0) {
    ADD_FAILURE() << "host build:\n" << output;
    return std::nullopt;
  }
  if (int status = runCompiler({binary}, &output); status != 0) {
    ADD_FAILURE() << "sketch exited with " << status << ":\n" << output;
    return std::nullopt;
  }
  return output;
}

}  // namespace hostrun
