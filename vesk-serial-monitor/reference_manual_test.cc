// The reference manual, character for character.
#include "reference_manual.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "state.h"

namespace {

// The manual as the user reads it; @RULE@ stands for 110 equals signs.
const char kPlainManual[] = R"manual(
@RULE@
                          KESH-OS LISP ORCHESTRATOR - COMPLETE REFERENCE MANUAL
                          Architecture: Distributed AST (Workstation Host <-> ATmega328P)
@RULE@

[ 1. CORE LANGUAGE, MATH & LOGIC ]
  (SET <var> <expr>)          - Assigns a value to the global environment.
  (DEFUN <name> (<args>) <body>) - Defines a reusable macro in the Host AST.
  (IF <cond> <true> <false>)  - Branching logic. Evaluates > 0 as true.
  (WHILE <cond> <body>...)    - Persistent looping execution.
  (DO <expr1> <expr2>...)     - Groups multiple expressions. Returns the last evaluation.
  (+ | - | * | / | == | != | > | <) - Standard integer arithmetic and comparison.
  (MAP <v> <inMn> <inMx> <outMn> <outMx>) - Scales a value from one range to another.
  (CONSTRAIN <v> <min> <max>) - Clamps a value within limits.
  (RANDOM <min> <max>)        - Generates a random integer.
  (FIRST <list>) | (SECOND <list>) - Extracts elements from sensor return tuples.
  (DELAY <ms>)                - Blocks Host execution for X milliseconds.
  (AWAIT <cond> <timeout_ms>) - Blocks until condition is true OR timeout is reached.

[ 2. DATA STRUCTURES (V9.5) ]
  (STRUCT <name> (<fields...>)) - Defines an object memory blueprint.
  (NEW <var> <struct> <vals...>) - Instantiates struct. Enables dot-notation variables.

[ 3. BARE-METAL I/O (PINS, PWM, I2C) ]
  (WRITE <D/A> <pin> <val>)   - Digital/Analog output. D: 0/1 | A: 0-255 (PWM).
  (READ <D/A> <pin>)          - Digital/Analog input. D: 0/1 | A: 0-1023.
  (TOGGLE <pin>)              - Flips the digital state of a pin.
  (TONE <pin> <freq> <ms>)    - Hardware-timed square wave generation.
  (PULSE <pin> <count> <d_us>) - High-speed microsecond pulse generation (Stepper/CNC).
  (BLINK <pin> <count> <ms>)   - Simple millisecond LED/Relay blinking.
  (I2C-WRITE <addr> <reg> <v>) - Direct I2C bus register writing.
  (I2C-READ <addr> <reg>)      - Direct I2C bus register reading.

[ 4. PERIPHERALS & NATIVE SENSORS ]
  (SERVO <pin> <angle>)       - Native concurrent software PWM (Supports all pins 2-13).
  (LCD-INIT <addr>)           - Initializes I2C LCD.
  (LCD-PRINT <row> <col> <"t">) - Prints text to LCD.
  (LCD-CLEAR)                 - Wipes the LCD screen.
  (MP3-PLAY <tx_pin> <track>) - Software Serial UART to DFPlayer Mini.
  (MP3-VOL <tx_pin> <vol>)    - Sets DFPlayer volume (0-30).
  (SD-WRITE <cs_pin> <"text">)  - Native SPI SD Card datalogging.
  (NEO-SET <idx> <R> <G> <B>) - Buffers a WS2812 pixel color.
  (NEO-SHOW <pin> <led_count>) - Flushes buffer.
  (ULTRASONIC <trig> <echo>)  - Hardware-timed pulse return.
  (LM35 <pin>)                - 50x Oversampled EMA smoothed thermal read.
  (DHT-READ <pin> <model>)    - Native 1-wire offload.
  (RTC-READ)                  - Reads DS3231 I2C directly.

[ 5. REACTIVE EVENTS & INTERRUPTS (V8/V9) ]
  (ON-EVENT <pin> <mode> <"MACRO">) - Arms digital interrupt.
  (ON-CHANGE <typ> <pin> <thr> <"MACRO">) - Arms analog rate-of-change interrupt.

[ 6. ADVANCED CYBER-PHYSICAL ENGINE (V9.5) ]
  (ATTENTION <pin> <weight>)  - Bypasses 50ms polling limit.
  (PID-INIT <ch> <inPin> <outPin> <Kp> <Ki> <Kd>) - Arms native 100Hz PID.
  (CLOSED-LOOP <ch> <setPt>)  - Engages PID target.
  (OPEN-LOOP <ch> <val>)      - Severs PID feedback.

[ 7. SYSTEM OVERRIDES & COMPILATION ]
  (BATCH-BEGIN) | (BATCH-END) - Pauses ACK handshakes.
  (AUTOPILOT-BEGIN)           - Starts recording commands.
  (AUTOPILOT-END)             - Severs Host tether.

@RULE@

)manual";

// Each "@RULE@" marker (six characters) becomes 110 equals signs. The search restarts from the
// front each pass, which ends because a rule holds no '@'. The literal opens with a newline and
// closes with "\n\n", so the expected text starts and ends the way the printed manual does.
std::string expectedPlainText() {
  std::string text = kPlainManual;
  const std::string rule(110, '=');
  for (size_t at; (at = text.find("@RULE@")) != std::string::npos;) text.replace(at, 6, rule);
  return text;
}

// Every escape in the manual is a colour sequence such as "\x1b[38;5;46m". The loop drops each one
// from ESC through its closing 'm' and keeps all other bytes in order.
std::string withoutEscapes(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b') {
      // i now points at the 'm'; the loop's ++i steps past it, so no byte of the sequence reaches
      // plain.
      i = text.find('m', i);
      continue;
    }
    plain.push_back(text[i]);
  }
  return plain;
}

// The manual must match the plain text once its colours are removed. printHelp must then write
// exactly referenceManual() and nothing else. Two calls must give the text twice, with no framing
// or state carried between prints.
TEST(ReferenceManualTest, TextMatchesCharacterForCharacter) {
  EXPECT_EQ(withoutEscapes(referenceManual()), expectedPlainText());
  std::ostringstream printed;
  // setSink hands back the sink in place before; it is put back after the two prints so later
  // output is not captured here.
  std::ostream* previous = out.setSink(&printed);
  printHelp();
  printHelp();
  out.setSink(previous);
  EXPECT_EQ(printed.str(), referenceManual() + referenceManual());
}

// The colour layout: a green frame around the title, a colour for each header, and colour 28 on
// every command form.
TEST(ReferenceManualTest, ColoursFrameTitlesHeadersAndPatterns) {
  const std::string manual = referenceManual();
  const std::string rule(110, '=');
  const std::string green = "\x1b[38;5;46m", bold = "\x1b[1m", reset = "\x1b[0m";
  // The manual starts with a newline, then green (46) and bold before the first rule, so the title
  // lines print in bold green.
  EXPECT_TRUE(manual.starts_with("\n" + green + bold + rule + "\n"));
  // The reset comes right after the second rule, closing the title block that the first rule
  // opened.
  EXPECT_NE(manual.find("ATmega328P)\n" + rule + reset + "\n"), std::string::npos);
  // The closing rule is green but not bold. The reset and the two final newlines follow it.
  EXPECT_TRUE(manual.ends_with("\n" + green + rule + reset + "\n\n"));
  const struct {
    const char* colour;
    const char* header;
  } headers[] = {
      {"51", "[ 1. CORE LANGUAGE, MATH & LOGIC ]"},
      {"51", "[ 2. DATA STRUCTURES (V9.5) ]"},
      {"51", "[ 3. BARE-METAL I/O (PINS, PWM, I2C) ]"},
      {"226", "[ 4. PERIPHERALS & NATIVE SENSORS ]"},
      {"226", "[ 5. REACTIVE EVENTS & INTERRUPTS (V8/V9) ]"},
      {"51", "[ 6. ADVANCED CYBER-PHYSICAL ENGINE (V9.5) ]"},
      {"226", "[ 7. SYSTEM OVERRIDES & COMPILATION ]"},
  };
  for (const auto& h : headers) {
    // The colour and bold codes come before the newline, so they start on the blank line above
    // each header and end with a reset after it. Headers 1, 2, 3 and 6 use 51; headers 4, 5 and 7
    // use 226.
    std::string expected = "\x1b[38;5;" + std::string(h.colour) + "m" + bold + "\n" + h.header + reset + "\n";
    EXPECT_NE(manual.find(expected), std::string::npos) << h.header;
  }
  // Only the indent and the form are coloured; the reset comes before the padding. The padding
  // must keep its exact width: ten spaces after "(SET <var> <expr>)".
  EXPECT_NE(manual.find("\n\x1b[38;5;28m  (SET <var> <expr>)" + reset + "          - Assigns"), std::string::npos);
  EXPECT_NE(manual.find("\n\x1b[38;5;28m  (AUTOPILOT-END)" + reset + "             - Severs Host tether.\n"),
            std::string::npos);
  size_t patterns = 0;
  // Searching again from at + 1 counts each occurrence once. Only a line's first form is matched,
  // so "(FIRST ...) | (SECOND ...)" counts once. The 44 is the sum of the command lines: 12 + 2 +
  // 8 + 13 + 2 + 4 + 3.
  for (size_t at = manual.find("\x1b[38;5;28m  ("); at != std::string::npos; at = manual.find("\x1b[38;5;28m  (", at + 1))
    ++patterns;
  EXPECT_EQ(patterns, 44u);
}

}  // namespace
