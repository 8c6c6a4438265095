// Option reading: one or two leading dashes, "=value" or the next argument,
// bare booleans, and a stop at the first non-option or after "--".
#include "command_line.h"

#include <fmt/format.h>

#include <array>
#include <limits>
#include <optional>
#include <string_view>

namespace {

// Kind decides how a value is taken: a Boolean option never takes the next argument, while Text
// and Integer options take it when no "=value" is given. The usage listing adds " string" or "
// int" for those two kinds.
enum class Kind { Text, Integer, Boolean };

/// One declared option: where its value goes and how it is shown in the usage.
struct OptionDef {
  std::string_view name;
  Kind kind;
  std::string_view usage;
  std::string_view defaultShown;  // empty: no "(default ...)" suffix
};

// Alphabetical, the order of the usage listing.
constexpr std::array<OptionDef, 7> kOptions{{
    {"baud", Kind::Integer, "Baud rate link speed", "9600"},
    {"build", Kind::Text, "Compile KESH script to a .hex binary artifact", ""},
    {"flash", Kind::Text, "Burn a KESH script into the Node's permanent memory", ""},
    {"ipc", Kind::Boolean, "Run in headless JSON IPC mode for cross-language wrappers", ""},
    {"port", Kind::Text, "COM port target", "\"COM3\""},
    {"send", Kind::Text, "Send a file to the running background monitor", ""},
    {"stop", Kind::Boolean, "Halt the currently running script in the background Monitor", ""},
}};

// This is a linear search with an exact, case-sensitive match, so "-PORT" finds nothing and is
// refused as undefined.
const OptionDef* findOption(std::string_view name) {
  for (const OptionDef& def : kOptions)
    if (def.name == name) return &def;
  return nullptr;
}

// Entries come in kOptions order, so the listing is alphabetical. For example, the baud entry
// becomes "  -baud int", then a line feed, four spaces, a tab, "Baud rate link speed (default
// 9600)" and a line feed.
std::string usageListing(const std::string& program) {
  std::string text = "Usage of " + program + ":\n";
  for (const OptionDef& def : kOptions) {
    text += fmt::format("  -{}", def.name);
    if (def.kind == Kind::Text) text += " string";
    if (def.kind == Kind::Integer) text += " int";
    text += fmt::format("\n    \t{}", def.usage);
    if (!def.defaultShown.empty()) text += fmt::format(" (default {})", def.defaultShown);
    text += "\n";
  }
  return text;
}

// Only these twelve spellings are accepted; anything else, such as "yes", gives nullopt.
std::optional<bool> parseBoolean(std::string_view text) {
  for (std::string_view yes : {"1", "t", "T", "true", "True", "TRUE"})
    if (text == yes) return true;
  for (std::string_view no : {"0", "f", "F", "false", "False", "FALSE"})
    if (text == no) return false;
  return std::nullopt;
}

// Letters of either case map to 10..35. Any other character gives 99, which is above every base in
// use, so the caller's `d >= base` check refuses it.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

/// Why an integer text was refused, or its value.
struct IntegerReading {
  int64_t value = 0;
  std::string_view problem;  // empty when the text is a valid integer
};

/// A signed integer in decimal, or with 0x, 0o, 0 or 0b for hex, octal, binary.
IntegerReading parseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // `| 0x20` lowercases the letter, so "0X" and "0x" both select hex. A bare "0" has size 1 and
  // stays decimal.
  if (text.size() >= 2 && text[0] == '0') {
    char p = static_cast<char>(text[1] | 0x20);
    if (p == 'x') base = 16;
    if (p == 'o') base = 8;
    if (p == 'b') base = 2;
    // With no prefix letter, only the leading '0' is dropped and the base becomes octal. "022600"
    // reads "22600" in base 8, which is 9600, while "09" fails on the digit 9.
    text.remove_prefix(base == 10 ? 1 : 2);
    if (base == 10) base = 8;
  }
  // Nothing left after the sign or after a 0x or 0b prefix is refused, so "", "-" and "0x" are
  // parse errors.
  if (text.empty() && base != 8) return {0, "parse error"};
  uint64_t magnitude = 0;
  // A negative value may reach 2^63, so INT64_MIN can be read, but a positive one stops at 2^63-1.
  // That is why "9223372036854775808" is out of range.
  const uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t{std::numeric_limits<int64_t>::max()};
  bool overflow = false;
  for (char c : text) {
    int d = digitValue(c);
    if (d >= base) return {0, "parse error"};
    // magnitude*base+d exceeds limit exactly when magnitude exceeds (limit-d)/base in integer
    // division. Once overflow is set, the loop still checks the remaining digits, so a later bad
    // digit reports a parse error rather than out of range.
    if (magnitude > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) overflow = true;
    if (!overflow) magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  if (overflow) return {0, "value out of range"};
  // Unsigned subtraction wraps modulo 2^64, so a magnitude of 5 becomes -5 and 2^63 becomes
  // INT64_MIN.
  int64_t value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return {value, {}};
}

/// Stores one option's value; the problem text when the value is not valid.
std::string assign(Options& options, const OptionDef& def, const std::string& value) {
  if (def.name == "baud") {
    IntegerReading reading = parseInteger(value);
    if (!reading.problem.empty())
      return fmt::format("invalid value \"{}\" for flag -baud: {}", value, reading.problem);
    options.baud = reading.value;
  } else if (def.name == "port") {
    options.port = value;
  } else if (def.name == "send") {
    options.send = value;
  } else if (def.name == "build") {
    options.build = value;
  } else if (def.name == "flash") {
    options.flash = value;
  }
  return {};
}

// With no value, a bare flag means true. Any name other than "ipc" sets stop.
std::string assignBoolean(Options& options, const OptionDef& def, std::optional<std::string> value) {
  bool flag = true;
  if (value) {
    std::optional<bool> parsed = parseBoolean(*value);
    if (!parsed) return fmt::format("invalid boolean value \"{}\" for -{}: parse error", *value, def.name);
    flag = *parsed;
  }
  (def.name == "ipc" ? options.ipc : options.stop) = flag;
  return {};
}

}  // namespace

CommandLine readCommandLine(const std::string& program, const std::vector<std::string>& args) {
  CommandLine result;
  // Every refusal exits with status 2 and puts the usage listing after the problem line.
  auto fail = [&](const std::string& problem) {
    result.proceed = false;
    result.exitStatus = 2;
    result.errorText = problem + "\n" + usageListing(program);
    return result;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Reading ends at the first argument shorter than two characters or not starting with '-'. "-"
    // or "file" therefore stops it, and every later argument is ignored.
    if (arg.size() < 2 || arg[0] != '-') break;
    std::string_view body = arg.substr(arg[1] == '-' ? 2 : 1);
    // This check must come before the syntax check: "--" leaves an empty body and would otherwise
    // be refused as bad syntax.
    if (arg == "--") break;
    // "---port=x" leaves the body "-port=x" and "-=x" leaves "=x", and both are refused.
    if (body.empty() || body[0] == '-' || body[0] == '=') return fail(fmt::format("bad flag syntax: {}", arg));

    std::optional<std::string> value;
    std::string_view name = body;
    // The value is split at the first '=' only, so any later '=' belongs to the value.
    if (size_t eq = body.find('='); eq != std::string_view::npos) {
      name = body.substr(0, eq);
      value = std::string(body.substr(eq + 1));
    }
    const OptionDef* def = findOption(name);
    if (!def) {
      // Help is considered only for names not in kOptions. It stops with status 0 and the usage
      // listing alone, even when earlier options were read.
      if (name == "h" || name == "help") {
        result.proceed = false;
        result.errorText = usageListing(program);
        return result;
      }
      return fail(fmt::format("flag provided but not defined: -{}", name));
    }
    std::string problem;
    if (def->kind == Kind::Boolean) {
      problem = assignBoolean(result.options, *def, value);
    } else {
      if (!value) {
        if (i + 1 >= args.size()) return fail(fmt::format("flag needs an argument: -{}", name));
        // The next argument is taken verbatim, even if it starts with a dash, so "-port -x" sets
        // port to "-x".
        value = args[++i];
      }
      problem = assign(result.options, *def, *value);
    }
    if (!problem.empty()) return fail(problem);
  }
  return result;
}
