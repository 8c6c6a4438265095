// Tests of the runtime helper block: its fixed layout, that it compiles as C++
// on the host and for the AVR target against a stand-in core header, and what
// its helpers put on the pins when run against a simulated board.
#include "runtime_helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sketch_compile_test_util.h"

namespace {

// getline drops each line feed, so a text ending "}\n\n" yields "}" then one empty line, and no
// empty entry follows the final line feed.
std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(RuntimeHelperBlock, LayoutHeaderSectionsAndIndentation) {
  std::string_view block = runtimeHelperBlock();
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(block.find('\t'), std::string_view::npos) << "the block indents with spaces only";
  EXPECT_EQ(block.find('\r'), std::string_view::npos);
  EXPECT_TRUE(block.starts_with(
      "// ==== KESH-OS runtime helpers (standard Arduino API \xE2\x80\x94 real HW + CRUMB) ====\n\n"));
  EXPECT_TRUE(block.ends_with("}\n\n")) << "the block ends with a blank line";

  const std::vector<std::string> titles = {
      "// ---- Digital / Analog I/O ----",
      "// ---- I2C bit-bang (SDA=pin4, SCL=pin5 default) ----",
      "// ---- DHT bit-bang (DHT11 model=11, DHT22 model=22) ----",
      "// ---- Ultrasonic (HC-SR04) ----",
      "// ---- Servo (PWM approximation) ----",
      "// ---- LCD 4-bit mode (rs, en, d4, d5, d6, d7) ----",
      "// ---- PID controller (pure math) ----",
      "// ---- NeoPixel (bit-bang WS2812B) ----",
      "// ---- MP3 player (DFPlayer Mini via serial) ----",
      "// ---- RTC (DS1307 via I2C, address 0x68) ----",
      "// ---- SD card (basic SPI) ----",
      "// ---- Batch / Autopilot (no-ops in standalone mode) ----",
      "// ---- Library setup stubs (CRUMB uses bit-bang, no real libraries) ----",
  };
  std::vector<std::string> lines = linesOf(block);
  std::vector<std::string> seen;
  // The block starts with its "// ====" header, so a section title is never at index 0 and lines[i
  // - 1] stays in range.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with("// ----")) continue;
    seen.push_back(lines[i]);
    EXPECT_EQ(lines[i - 1], "") << "every section follows a blank line: " << lines[i];
  }
  EXPECT_EQ(seen, titles);

  for (const std::string& line : lines) {
    // Blank and space-only lines give npos here and are skipped.
    size_t indent = line.find_first_not_of(' ');
    if (indent != std::string::npos) {
      EXPECT_EQ(indent % 2, 0u) << line;
    }
  }
}

TEST(RuntimeHelperBlock, FiftyFiveStaticFunctionsAndTheVariables) {
  int kesh = 0, internal = 0, other = 0;
  std::vector<std::string> internals;
  for (const std::string& line : linesOf(runtimeHelperBlock())) {
    // Only lines starting at column 0 that contain '(' and end with '{' count as definitions;
    // comments, closing braces and indented lines are passed over.
    if (line.empty() || line[0] == ' ' || line[0] == '/' || line[0] == '}') continue;
    if (line.find('(') == std::string::npos || !line.ends_with("{")) continue;
    ASSERT_TRUE(line.starts_with("static ")) << line;
    size_t paren = line.find('(');
    // The name is the text between the last space before the first '(' and that '(', so "static
    // int keshDHTRead(int pin, ..." gives keshDHTRead.
    std::string name = line.substr(line.rfind(' ', paren) + 1, paren - line.rfind(' ', paren) - 1);
    if (name.starts_with("kesh")) {
      ++kesh;
    } else if (name.starts_with("_")) {
      ++internal;
      internals.push_back(name);
    } else {
      ++other;
    }
  }
  // 49 plus 6 are the fifty-five functions of the test's name; a helper named with neither prefix
  // makes other non-zero.
  EXPECT_EQ(kesh, 49);
  EXPECT_EQ(internal, 6);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(internals, (std::vector<std::string>{"_i2c_start", "_i2c_stop", "_i2c_writeBit", "_i2c_readBit",
                                                 "_lcdPulse", "_lcdWrite4"}));

  std::string_view block = runtimeHelperBlock();
  // Exact substrings pin the start values of the shared statics and the signatures the board tests
  // below call.
  for (const char* decl : {"static int _i2c_sda = 4;\n", "static int _i2c_scl = 5;\n", "static int _lcd_rs = 0;\n",
                           "static int _lcd_d7 = 0;\n", "static float _pid_kp[4] = {0, 0, 0, 0};\n",
                           "static float _pid_prev_err[4] = {0, 0, 0, 0};\n",
                           "static int _pid_setpoint[4] = {0, 0, 0, 0};\n", "static int _sd_cs = 10;\n",
                           "static int keshDHTRead(int pin, int model, int *temp, int *hum) {\n",
                           "static void keshLCDString(const char *s) {\n",
                           "static void keshPIDInit(int ch, float kp, float ki, float kd) {\n",
                           "static void keshNeoSetByte(int pin, uint8_t b) {\n",
                           "  int resp = SPI_TransferI(data);\n"}) {
    EXPECT_NE(block.find(decl), std::string_view::npos) << decl;
  }
}

// Every warning counts except unused helpers: a sketch calls only a few of them.
TEST(RuntimeHelperBlock, CompilesCleanlyOnHostAndForTheAvrTarget) {
  std::string sketch = std::string(runtimeHelperBlock()) + "void setup() {}\nvoid loop() {}\n";
  // A zero result is read as no compiler found, and the test is skipped rather than failed.
  if (expectCompilesForHostAndAvr(sketch, {"-Wall", "-Wextra", "-Werror", "-Wno-unused-function"}) == 0) {
    GTEST_SKIP() << "no C++ compiler on PATH";
  }
}

}  // namespace

// ---- The block run against a simulated board ----
//
// Each core call takes one simulated microsecond, so busy waits advance. Output
// pins are logged with the time of every change; input pins answer from a
// per-pin waveform.
namespace board {

// Defined before the block is included so its pin constants resolve, and undefined after it so
// they do not reach the tests below.
#define HIGH 0x1
#define LOW 0x0
#define INPUT 0x0
#define OUTPUT 0x1
#define INPUT_PULLUP 0x2

/// The simulated board: time, pin modes and levels, and what the helpers sent.
struct Board {
  // Simulated time in microseconds; delay and delayMicroseconds add to it without the one-tick
  // step the other core calls take.
  unsigned long now = 0;
  // Pins never touched read as mode 0 and level 0 through the maps' defaults.
  std::map<int, int> mode, level;
  struct Change {
    unsigned long at;
    int pin, level;
  };
  // Every digitalWrite and pinMode call in call order with its time, including writes that leave
  // the level unchanged.
  std::vector<Change> writes, modes;
  // A pin's waveform answers digitalRead only while the pin is not in OUTPUT mode.
  std::map<int, std::function<int(unsigned long)>> input;
  std::vector<uint8_t> serial;
  // What pulseIn returns, whatever its arguments.
  unsigned long echo = 0;
  std::vector<int> spi;
};
Board* bench = nullptr;

void tick() { bench->now += 1; }
void pinMode(uint8_t pin, uint8_t m) {
  tick();
  bench->mode[pin] = m;
  bench->modes.push_back({bench->now, pin, m});
}
void digitalWrite(uint8_t pin, uint8_t v) {
  tick();
  bench->level[pin] = v ? 1 : 0;
  bench->writes.push_back({bench->now, pin, v ? 1 : 0});
}
int digitalRead(uint8_t pin) {
  tick();
  auto in = bench->input.find(pin);
  // An output pin reads back its last written level, as does an input pin with no waveform.
  if (in != bench->input.end() && bench->mode[pin] != OUTPUT) return in->second(bench->now);
  return bench->level[pin];
}
// Answers ten times the pin number, so pin 3 reads 30.
int analogRead(uint8_t pin) { return tick(), pin * 10; }
void analogWrite(uint8_t pin, int v) { digitalWrite(pin, v); }
unsigned long micros() { return tick(), bench->now; }
void delay(unsigned long ms) { bench->now += ms * 1000; }
void delayMicroseconds(unsigned int us) { bench->now += us; }
unsigned long pulseIn(uint8_t, uint8_t, unsigned long) { return tick(), bench->echo; }
// Integer arithmetic with truncation: map(90, 0, 180, 544, 2400) = 90 * 1856 / 180 + 544 = 928 +
// 544 = 1472.
long map(long x, long a, long b, long c, long d) { return (x - a) * (d - c) / (b - a) + c; }
struct SerialPort {
  size_t write(uint8_t b) { return bench->serial.push_back(b), 1; }
} Serial;
// Records each value sent and answers 0x5A every time, which keshSDWrite's result then shows.
int SPI_TransferI(int v) { return bench->spi.push_back(v), 0x5A; }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "runtime_helpers.inc"
#pragma GCC diagnostic pop

#undef HIGH
#undef LOW
#undef INPUT
#undef OUTPUT
#undef INPUT_PULLUP

}  // namespace board

namespace {

/// Gives each test a fresh simulated board with the block's state reset.
class OnBoard : public ::testing::Test {
 protected:
  // The block's statics outlive each test while b is fresh, so the I2C pins go back to 4 and 5 and
  // all four PID channels to zero gains and setpoint.
  void SetUp() override {
    board::bench = &b;
    board::keshI2CSetPins(4, 5);
    for (int ch = 0; ch < 4; ++ch) board::keshPIDInit(ch, 0, 0, 0), board::keshPIDSetpoint(ch, 0);
  }
  void TearDown() override { board::bench = nullptr; }

  // Levels of `pins` at every rising edge of `clock` (lowest pin first in the result bits).
  std::vector<int> sampledAtRisingEdges(int clock, const std::vector<int>& pins) const {
    // Pins not yet written count as low, so the clock's first high write is a rising edge.
    std::map<int, int> levels;
    std::vector<int> samples;
    for (const auto& w : b.writes) {
      int before = levels[w.pin];
      levels[w.pin] = w.level;
      if (w.pin != clock || before == 1 || w.level != 1) continue;
      int v = 0;
      // Bit i comes from pins[i]: with {d4, d5, d6, d7, rs}, RS high and nibble 4 on the data pins
      // gives 0x14.
      for (size_t i = 0; i < pins.size(); ++i) v |= levels[pins[i]] << i;
      samples.push_back(v);
    }
    return samples;
  }

  // The I2C traffic as text: S and P for start and stop, the master's bits,
  // and "r" for each bit the master clocked in from the slave. A stop shows as
  // "0P": SCL rises over a low SDA, then SDA rises.
  std::string i2cTrace() const {
    std::string trace;
    // Both lines start idle high, so the first falling SDA write while SCL is high shows as a
    // start.
    int sda = 1, scl = 1;
    for (const auto& w : b.writes) {
      if (w.pin == 4) {
        if (scl == 1 && sda == 1 && w.level == 0) trace += "S ";
        if (scl == 1 && sda == 0 && w.level == 1) trace += "P ";
        sda = w.level;
      } else if (w.pin == 5) {
        // The bit is the master's when pin 4 was in OUTPUT mode before this edge; otherwise the
        // slave drove it and it shows as r.
        if (scl == 0 && w.level == 1) trace += sdaDrivenAt(w.at) ? char('0' + sda) : 'r';
        scl = w.level;
      }
    }
    return trace;
  }

  bool sdaDrivenAt(unsigned long at) const {
    int mode = 1;
    for (const auto& m : b.modes) {
      // Only mode changes strictly before the edge count; with none the pin is taken as driven.
      if (m.pin == 4 && m.at < at) mode = m.level;
    }
    return mode == 1;
  }

  board::Board b;
};

TEST_F(OnBoard, Mp3PlayWritesOneDFPlayerFrame) {
  board::keshMP3Play(10, 1);
  // The two bytes before 0xEF equal 0x10000 minus the sum of the six after 0x7E: 0xFF + 0x06 +
  // 0x03 + 0x00 + 0x00 + 0x01 = 0x109, and 0x10000 - 0x109 = 0xFEF7.
  EXPECT_EQ(b.serial, (std::vector<uint8_t>{0x7E, 0xFF, 0x06, 0x03, 0x00, 0x00, 0x01, 0xFE, 0xF7, 0xEF}));
  b.serial.clear();
  board::keshMP3Vol(10, 0x1234);
  // The 16-bit argument goes out high byte first, 0x12 then 0x34; the six bytes now sum to 0x151,
  // so the check bytes are 0xFEAF.
  EXPECT_EQ(b.serial, (std::vector<uint8_t>{0x7E, 0xFF, 0x06, 0x06, 0x00, 0x12, 0x34, 0xFE, 0xAF, 0xEF}));
}

TEST_F(OnBoard, PidClampsToTheOutputRange) {
  struct Case {
    float kp, ki, kd;
    int setpoint, input, want;
    const char* why;
  } cases[] = {
      {0, 0, 0, 100, 0, 0, "zero gains give nothing"},
      {2, 0, 0, 1000, 0, 255, "a large positive error saturates"},
      {2, 0, 0, 0, 50, 0, "a negative output is cut to 0"},
      {1.5f, 0, 0, 40, 30, 15, "proportional part, fraction dropped"},
      {0, 1, 0, 10, 5, 5, "integral after one step"},
  };
  for (const Case& c : cases) {
    board::keshPIDInit(0, c.kp, c.ki, c.kd);
    board::keshPIDSetpoint(0, c.setpoint);
    // The fraction case works out as 1.5 * (40 - 30) = 15.
    EXPECT_EQ(board::keshPIDCompute(c.input), c.want) << c.why;
  }
  board::keshPIDInit(0, 0, 1, 0);
  board::keshPIDSetpoint(0, 10);
  board::keshPIDCompute(5);
  // With ki 1 and error 5 each step adds 5, so the second step gives 10.
  EXPECT_EQ(board::keshPIDCompute(5), 10) << "the integral accumulates";
  board::keshPIDInit(4, 9, 9, 9);
  board::keshPIDSetpoint(-1, 99);
  // 15 is a third step of error 5 on the state set just above, so the out-of-range init and
  // setpoint left its gains, setpoint and sum unchanged.
  EXPECT_EQ(board::keshPIDCompute(5), 15) << "channels outside 0..3 are ignored";
}

TEST_F(OnBoard, LcdSendsTheWakeUpNibblesThenInstructionsAndCursor) {
  const int rs = 12, en = 11, d4 = 5, d5 = 4, d6 = 3, d7 = 2;
  board::keshLCDInit(rs, en, d4, d5, d6, d7);
  board::keshLCDSetCursor(1, 3);
  board::keshLCDSetCursor(0, 2);
  std::vector<int> nibbles = sampledAtRisingEdges(en, {d4, d5, d6, d7, rs});
  // Four wake-up nibbles, then 0x28, 0x0C, 0x01 and 0x06 as high and low nibbles, then 0xC3 for
  // row 1 column 3 and 0x82 for row 0 column 2.
  std::vector<int> want = {0x3, 0x3, 0x3, 0x2, 0x2, 0x8, 0x0, 0xC, 0x0, 0x1, 0x0, 0x6, 0xC, 0x3, 0x8, 0x2};
  EXPECT_EQ(nibbles, want) << "RS stays low for instructions";
  EXPECT_GE(b.now, 60000u) << "the initialisation waits more than 60 ms";

  b.writes.clear();
  board::keshLCDString("Hi");
  // 'H' is 0x48 and 'i' is 0x69, each sent high nibble first with bit 4 set for RS, giving 0x14,
  // 0x18, 0x16, 0x19.
  EXPECT_EQ(sampledAtRisingEdges(en, {d4, d5, d6, d7, rs}), (std::vector<int>{0x14, 0x18, 0x16, 0x19}))
      << "characters go out with RS high";
  EXPECT_EQ(b.level[rs], 0) << "RS is low again afterwards";
}

TEST_F(OnBoard, ServoPulseWidthAndFrame) {
  board::keshServoWrite(9, 90);
  ASSERT_EQ(b.writes.size(), 2u);
  // Each digitalWrite ticks one microsecond, so the gap is the pulse delay plus the tick of the
  // falling write.
  EXPECT_EQ(b.writes[1].at - b.writes[0].at, 1472u + 1) << "one pulse of map(90, 0..180, 544..2400) us";
  EXPECT_GE(b.now - (b.writes[0].at - 2), 20000u) << "the call lasts one 20 ms frame";

  b.now = ~0ul - 5000;  // the microsecond counter wraps during the frame
  unsigned long start = b.now;
  board::keshServoWrite(9, 0);
  // Unsigned subtraction gives the elapsed time across the wrap, so the frame must still last 20
  // to 21 ms.
  EXPECT_GE(b.now - start, 20000u);
  EXPECT_LT(b.now - start, 21000u);
}

TEST_F(OnBoard, UltrasonicDistanceAndNoEcho) {
  b.echo = 580;
  // 580 us of echo gives 10, a ratio of 58 us per centimetre; no echo gives 999.
  EXPECT_EQ(board::keshUltrasonicCm(7, 8), 10);
  b.echo = 0;
  EXPECT_EQ(board::keshUltrasonicCm(7, 8), 999);
}

// A DHT answering its start signal at `released` with the given five bytes:
// 20 us high, 80 low, 80 high, then per bit 50 low and 26 (0) or 70 (1) high.
std::function<int(unsigned long)> dhtWaveform(const unsigned long* released, std::vector<uint8_t> bytes) {
  // released is read through a pointer so the test can fix the start after the waveform is built.
  return [released, bytes](unsigned long now) {
    // Before the release the unsigned difference turns into a negative long, which reads as the
    // idle high level.
    long t = static_cast<long>(now - *released);
    if (t < 20) return 1;
    if (t < 100) return 0;
    if (t < 180) return 1;
    t -= 180;
    for (int i = 0; i < 40; ++i) {
      // Bits go out most significant first, byte by byte: bit i is bit 7 - i % 8 of byte i / 8.
      int high = (bytes[i / 8] >> (7 - i % 8)) & 1 ? 70 : 26;
      if (t < 50) return 0;
      if (t < 50 + high) return 1;
      t -= 50 + high;
    }
    // After the fortieth bit the line drops for 50 us and then rests high.
    return t < 50 ? 0 : 1;
  };
}

TEST_F(OnBoard, DhtReadsDecodesAndRejects) {
  const int pin = 2;
  unsigned long released = 0;
  // DHT22 case: humidity 0x028C is 652 tenths and gives 65, temperature 0x00F5 is 245 tenths and
  // gives 24, and 0x83 is the low byte of 0x02 + 0x8C + 0x00 + 0xF5 = 0x183; with the sign bit,
  // 0x8065 gives -10.
  struct Case {
    int model;
    std::vector<uint8_t> bytes;
    int result, temp, hum;
    const char* why;
  } cases[] = {
      {11, {45, 0, 23, 0, 68}, 0, 23, 45, "DHT11 bytes come back unchanged"},
      {22, {0x02, 0x8C, 0x00, 0xF5, 0x83}, 0, 24, 65, "DHT22 tenths, whole units"},
      {22, {0x01, 0x90, 0x80, 0x65, 0x76}, 0, -10, 40, "DHT22 sign bit gives a negative temperature"},
      {11, {45, 0, 23, 0, 69}, -2, 7, 7, "checksum mismatch keeps the outputs"},
  };
  for (const Case& c : cases) {
    b.input[pin] = dhtWaveform(&released, c.bytes);
    // Puts the pin in input mode so reads can reach the waveform.
    b.mode[pin] = 0;
    // The sensor sees its start signal end when the pin becomes an input.
    auto probe = b.input[pin];
    b.input[pin] = [&, probe](unsigned long now) {
      // The first read that reaches the waveform places the release 40 us back, inside the
      // sensor's 80 us low answer; released is shared by reference and zeroed before each case.
      if (released == 0) released = now - 40;
      return probe(now);
    };
    released = 0;
    // 7 marks untouched outputs, so the checksum case shows a rejected read leaves them as they
    // were.
    int temp = 7, hum = 7;
    EXPECT_EQ(board::keshDHTRead(pin, c.model, &temp, &hum), c.result) << c.why;
    EXPECT_EQ(temp, c.temp) << c.why;
    EXPECT_EQ(hum, c.hum) << c.why;
  }

  for (int level : {0, 1}) {
    // A constant level replaces the waveform, so the answer's edges never come.
    b.input[pin] = [level](unsigned long) { return level; };
    int temp = 7, hum = 7;
    EXPECT_EQ(board::keshDHTRead(pin, 22, &temp, &hum), -1) << "a line stuck at " << level << " ends the read";
    EXPECT_EQ(temp, 7);
  }
}

TEST_F(OnBoard, I2cTransactionsOnTheWire) {
  b.input[4] = [](unsigned long) { return 0; };  // the slave acknowledges everything, data bits read 0
  board::keshRTCSec();
  // 0x68 with the write bit is 0xD0 (11010000), with the read bit 0xD1; the nine r after it are
  // the acknowledge and eight data bits, then the master's 1 is its not-acknowledge.
  EXPECT_EQ(i2cTrace(), "S 11010000r00000000r0P S 11010001rrrrrrrrr10P ")
      << "register pointer write without a data byte, then one read with a closing not-acknowledge";

  b.writes.clear();
  EXPECT_EQ(board::keshI2CWriteReg(0x68, 0x02, 0x15), 0);
  // Register 0x02 is 00000010 and value 0x15 is 00010101, each followed by the slave's acknowledge
  // bit.
  EXPECT_EQ(i2cTrace(), "S 11010000r00000010r00010101r0P ");

  b.writes.clear();
  b.input[4] = [](unsigned long) { return 1; };  // nobody answers
  EXPECT_EQ(board::keshI2CWriteByte(0x3C, 0xA5), 1) << "the data byte's acknowledge level is reported";
  // 0x3C gives address byte 0x78 (01111000) and data 0xA5 is 10100101; with SDA reading 1 each
  // acknowledge is a not-acknowledge.
  EXPECT_EQ(i2cTrace(), "S 01111000r10100101r0P ");
  // With SDA stuck high every data bit reads 1.
  EXPECT_EQ(board::keshI2CReadWord(0x40, 0x01), 0xFFFF) << "two reads: high byte then low byte";
}

TEST_F(OnBoard, NeoPixelBitsGoOutGreenRedBlueThenLatch) {
  const int pin = 6;
  board::keshNeoSet(pin, 0xFF, 0x00, 0x81);
  std::string bits;
  // Each bit is a high write then a low write; a high lasting more than the one-tick minimum is a
  // 1.
  for (size_t i = 0; i + 1 < b.writes.size(); i += 2) {
    ASSERT_EQ(b.writes[i].level, 1);
    bits += b.writes[i + 1].at - b.writes[i].at > 1 ? '1' : '0';
  }
  // Green 0x00, red 0xFF and blue 0x81 in that order give eight zeros, eight ones and 10000001.
  EXPECT_EQ(bits, "000000001111111110000001");

  b.writes.clear();
  unsigned long start = b.now;
  board::keshNeoClear(pin);
  // This matches 24 bits at two writes each plus one more write, the last of all low.
  ASSERT_EQ(b.writes.size(), 49u);
  EXPECT_EQ(b.writes.back().level, 0);
  EXPECT_GE(b.now - b.writes.back().at, 50u) << "the line rests low for the latch";
  EXPECT_GT(b.now, start);
}

TEST_F(OnBoard, PinHelpers) {
  EXPECT_EQ(board::keshWriteD(13, 1), 1);
  EXPECT_EQ(b.mode[13], 1);
  b.mode[13] = 0;
  b.level[13] = 1;
  // The level was 1, so toggling writes and returns 0.
  EXPECT_EQ(board::keshToggle(13), 0);
  EXPECT_EQ(b.mode[13], 0) << "toggle leaves the pin mode alone";
  EXPECT_EQ(board::keshReadA(3), 30);

  b.writes.clear();
  board::keshPulse(7, 3, 10);
  // Three pulses of one high and one low write each.
  EXPECT_EQ(b.writes.size(), 6u);
  board::keshSDInit(10);
  // The byte sent is recorded and the fixed 0x5A answer comes back.
  EXPECT_EQ(board::keshSDWrite(10, 0x42), 0x5A);
  EXPECT_EQ(b.spi, std::vector<int>{0x42});
  EXPECT_EQ(b.level[10], 1) << "chip select is released after the exchange";
}

}  // namespace
