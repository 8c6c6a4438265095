// The reference manual: the main forms of KESH LISP in seven sections.
#include "reference_manual.h"

#include <string_view>

#include "ansi.h"
#include "state.h"

namespace {

/// One manual line: a form pattern, the gap before its hyphen and what it does.
struct Entry {
  // The form as written, with placeholders in angle brackets.
  std::string_view pattern;
  // Spaces after the pattern. Short patterns are padded so that pattern plus gap make 28 columns;
  // for example, "(SET <var> <expr>)" is 18 characters with a gap of 10. Longer patterns get 1.
  int gap;
  // The text printed after "- ".
  std::string_view description;
};

/// A titled group of entries in the section's colour.
struct Section {
  // A value passed to colour().
  int colour;
  std::string_view header;
  // Entries print in this order.
  std::initializer_list<Entry> entries;
};

// The names give the colours these values select through colour(); 51 is the same cyan the prompt
// uses.
constexpr int kCyan = 51;
constexpr int kYellow = 226;
constexpr int kGreen = 46;
constexpr int kDarkGreen = 28;
// The width of each "=" rule that frames the manual.
constexpr size_t kRuleWidth = 110;
// Both title lines start after this indent.
constexpr std::string_view kTitleIndent = "                          ";  // 26 spaces
// The host's name in the architecture title line.
constexpr std::string_view kHostLabel = "Workstation";

// Sections print in array order, and the numbers in their headers match that order.
const Section kSections[] = {
    {kCyan,
     "[ 1. CORE LANGUAGE, MATH & LOGIC ]",
     {
         {"(SET <var> <expr>)", 10, "Assigns a value to the global environment."},
         {"(DEFUN <name> (<args>) <body>)", 1, "Defines a reusable macro in the Host AST."},
         {"(IF <cond> <true> <false>)", 2, "Branching logic. Evaluates > 0 as true."},
         {"(WHILE <cond> <body>...)", 4, "Persistent looping execution."},
         {"(DO <expr1> <expr2>...)", 5, "Groups multiple expressions. Returns the last evaluation."},
         {"(+ | - | * | / | == | != | > | <)", 1, "Standard integer arithmetic and comparison."},
         {"(MAP <v> <inMn> <inMx> <outMn> <outMx>)", 1, "Scales a value from one range to another."},
         {"(CONSTRAIN <v> <min> <max>)", 1, "Clamps a value within limits."},
         {"(RANDOM <min> <max>)", 8, "Generates a random integer."},
         {"(FIRST <list>) | (SECOND <list>)", 1, "Extracts elements from sensor return tuples."},
         {"(DELAY <ms>)", 16, "Blocks Host execution for X milliseconds."},
         {"(AWAIT <cond> <timeout_ms>)", 1, "Blocks until condition is true OR timeout is reached."},
     }},
    {kCyan,
     "[ 2. DATA STRUCTURES (V9.5) ]",
     {
         {"(STRUCT <name> (<fields...>))", 1, "Defines an object memory blueprint."},
         {"(NEW <var> <struct> <vals...>)", 1, "Instantiates struct. Enables dot-notation variables."},
     }},
    {kCyan,
     "[ 3. BARE-METAL I/O (PINS, PWM, I2C) ]",
     {
         {"(WRITE <D/A> <pin> <val>)", 3, "Digital/Analog output. D: 0/1 | A: 0-255 (PWM)."},
         {"(READ <D/A> <pin>)", 10, "Digital/Analog input. D: 0/1 | A: 0-1023."},
         {"(TOGGLE <pin>)", 14, "Flips the digital state of a pin."},
         {"(TONE <pin> <freq> <ms>)", 4, "Hardware-timed square wave generation."},
         {"(PULSE <pin> <count> <d_us>)", 1, "High-speed microsecond pulse generation (Stepper/CNC)."},
         {"(BLINK <pin> <count> <ms>)", 3, "Simple millisecond LED/Relay blinking."},
         {"(I2C-WRITE <addr> <reg> <v>)", 1, "Direct I2C bus register writing."},
         {"(I2C-READ <addr> <reg>)", 6, "Direct I2C bus register reading."},
     }},
    {kYellow,
     "[ 4. PERIPHERALS & NATIVE SENSORS ]",
     {
         {"(SERVO <pin> <angle>)", 7, "Native concurrent software PWM (Supports all pins 2-13)."},
         {"(LCD-INIT <addr>)", 11, "Initializes I2C LCD."},
         {"(LCD-PRINT <row> <col> <\"t\">)", 1, "Prints text to LCD."},
         {"(LCD-CLEAR)", 17, "Wipes the LCD screen."},
         {"(MP3-PLAY <tx_pin> <track>)", 1, "Software Serial UART to DFPlayer Mini."},
         {"(MP3-VOL <tx_pin> <vol>)", 4, "Sets DFPlayer volume (0-30)."},
         {"(SD-WRITE <cs_pin> <\"text\">)", 2, "Native SPI SD Card datalogging."},
         {"(NEO-SET <idx> <R> <G> <B>)", 1, "Buffers a WS2812 pixel color."},
         {"(NEO-SHOW <pin> <led_count>)", 1, "Flushes buffer."},
         {"(ULTRASONIC <trig> <echo>)", 2, "Hardware-timed pulse return."},
         {"(LM35 <pin>)", 16, "50x Oversampled EMA smoothed thermal read."},
         {"(DHT-READ <pin> <model>)", 4, "Native 1-wire offload."},
         {"(RTC-READ)", 18, "Reads DS3231 I2C directly."},
     }},
    {kYellow,
     "[ 5. REACTIVE EVENTS & INTERRUPTS (V8/V9) ]",
     {
         {"(ON-EVENT <pin> <mode> <\"MACRO\">)", 1, "Arms digital interrupt."},
         {"(ON-CHANGE <typ> <pin> <thr> <\"MACRO\">)", 1, "Arms analog rate-of-change interrupt."},
     }},
    {kCyan,
     "[ 6. ADVANCED CYBER-PHYSICAL ENGINE (V9.5) ]",
     {
         {"(ATTENTION <pin> <weight>)", 2, "Bypasses 50ms polling limit."},
         {"(PID-INIT <ch> <inPin> <outPin> <Kp> <Ki> <Kd>)", 1, "Arms native 100Hz PID."},
         {"(CLOSED-LOOP <ch> <setPt>)", 2, "Engages PID target."},
         {"(OPEN-LOOP <ch> <val>)", 6, "Severs PID feedback."},
     }},
    {kYellow,
     "[ 7. SYSTEM OVERRIDES & COMPILATION ]",
     {
         {"(BATCH-BEGIN) | (BATCH-END)", 1, "Pauses ACK handshakes."},
         {"(AUTOPILOT-BEGIN)", 11, "Starts recording commands."},
         {"(AUTOPILOT-END)", 13, "Severs Host tether."},
     }},
};

}  // namespace

// The whole manual is built as one string: a green bold rule, two indented title lines and a rule,
// then each section's header in its own colour with its entries in dark green. A closing green
// rule and a blank line end it.
std::string referenceManual() {
  const std::string rule(kRuleWidth, '=');
  // The leading "\n" puts a blank line between the manual and whatever the console showed before
  // it.
  std::string text = "\n" + colour(kGreen) + kBold + rule + "\n";
  text.append(kTitleIndent).append("KESH-OS LISP ORCHESTRATOR - COMPLETE REFERENCE MANUAL\n");
  text.append(kTitleIndent).append("Architecture: Distributed AST (").append(kHostLabel);
  text.append(" Host <-> ATmega328P)\n");
  // The reset comes after the rule, so the title lines stay green and bold.
  text += rule + kReset + "\n";
  for (const Section& section : kSections) {
    // Each section header is preceded by a blank line, which is written after the colour code.
    text += colour(section.colour) + kBold + "\n";
    text.append(section.header).append(kReset).append("\n");
    for (const Entry& entry : section.entries) {
      text += colour(kDarkGreen) + "  ";
      // Each pattern is followed by a reset, so only the pattern is dark green. The gap and the
      // description take the default colour.
      text.append(entry.pattern).append(kReset).append(static_cast<size_t>(entry.gap), ' ');
      text.append("- ").append(entry.description).append("\n");
    }
  }
  // The closing rule is green without bold, since no kBold precedes it.
  text += "\n" + colour(kGreen) + rule + kReset + "\n\n";
  return text;
}

// The manual reaches out in a single write call.
void printHelp() { out.write(referenceManual()); }
