// The port picker. Texts the user sees are gathered at the top.
#include "ports.h"

#include <fmt/format.h>

#include <charconv>
#include <iostream>
#include <optional>
#include <string>

#include "ansi.h"
#include "port_scan.h"
#include "project_files.h"

namespace {

constexpr int kProgress = 51, kGood = 46, kNotice = 226;
constexpr int kRuleWidth = 55;
// Larger numbers are out of range of any list, so they need not be kept exactly.
constexpr unsigned long long kLargestSelection = 1ULL << 40;

void printNoPorts() {
  std::cout << colour(kNotice) << "No serial ports found." << kReset << "\n\n"
            << "Make sure your Arduino is connected via USB.\n"
            << "On Windows: Device Manager > Ports (COM & LPT)\n";
}

void printTable(const std::vector<serialPort>& rows) {
  std::cout << fmt::format("  {:<6}  {:<12}  {:<12}  {}\n", "NUM", "PORT", "STATUS", "DESCRIPTION");
  std::cout << "  " << std::string(kRuleWidth, '-') << "\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    std::string statusColour = colour(row.InUse ? kNotice : kGood);
    std::cout << fmt::format("  {}[{}]{}    {:<12}  {}{:<12}{}  {}\n", colour(kProgress), i + 1, kReset, row.Name,
                             statusColour, row.Status, kReset, row.Desc);
  }
}

void printChoice(const serialPort& row) {
  std::cout << "\n" << colour(kGood) << "[OK]" << kReset << " Selected: " << row.Name << " (" << row.Desc << ")\n"
            << "\n"
            << "Use this port with:\n"
            << "  kesh-cli run --port " << row.Name << "\n"
            << "  kesh-cli firmware flash --port " << row.Name << "\n";
}

// The decimal integer at the start of text (optional sign, digits); what follows is ignored.
std::optional<long long> leadingInteger(const std::string& text) {
  size_t digits = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  unsigned long long magnitude = 0;  // unsigned, so a second sign is not a number
  auto [end, ec] = std::from_chars(text.data() + digits, text.data() + text.size(), magnitude);
  if (end == text.data() + digits) return std::nullopt;
  // Too many digits is out of range whatever the sign.
  if (ec == std::errc::result_out_of_range || magnitude > kLargestSelection) return 0;
  auto value = static_cast<long long>(magnitude);
  return text[0] == '-' ? -value : value;
}

}  // namespace

CmdError cmdPorts(const CmdArgs&) {
  std::cout << colour(kProgress) << kBold << "Scanning serial ports..." << kReset << "\n\n";
  auto rows = scanSerialPorts();
  if (rows.empty()) {
    printNoPorts();
    return std::nullopt;
  }
  printTable(rows);
  std::cout << "\n" << colour(kProgress) << "Select port number (or Enter to cancel): " << kReset << std::flush;

  std::string line;
  std::getline(std::cin, line);
  std::string answer(trimmed(line));
  if (answer.empty()) {
    std::cout << "Cancelled.\n";
    return std::nullopt;
  }
  auto number = leadingInteger(answer);
  if (!number || *number < 1 || *number > static_cast<long long>(rows.size())) {
    return "invalid selection: " + answer;
  }
  printChoice(rows[static_cast<size_t>(*number - 1)]);
  return std::nullopt;
}
