// The HTTP request line and Host header test of the control port.
#include "http_request_line.h"

#include <array>
#include <cctype>

namespace {

/// The methods a request line may name; browsers, fetch() and curl use no others.
constexpr std::array<std::string_view, 9> kHttpMethods = {"GET",     "POST",    "PUT",   "DELETE", "HEAD",
                                                          "OPTIONS", "PATCH", "CONNECT", "TRACE"};

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

/// "METHOD target HTTP/...": a method, one space, a target without blanks, " HTTP/".
bool isRequestLine(std::string_view line) {
  for (std::string_view method : kHttpMethods) {
    if (!line.starts_with(method) || line.size() == method.size() || line[method.size()] != ' ') continue;
    std::string_view rest = line.substr(method.size() + 1);
    const size_t version = rest.find(" HTTP/");
    if (version == 0 || version == std::string_view::npos) return false;
    for (char c : rest.substr(0, version))
      if (isSpaceOrTab(c)) return false;
    return true;
  }
  return false;
}

bool isHostHeader(std::string_view line) {
  constexpr std::string_view kHost = "host:";
  if (line.size() < kHost.size()) return false;
  for (size_t i = 0; i < kHost.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) != kHost[i]) return false;
  return true;
}

}  // namespace

bool isHttpLine(std::string_view line) { return isRequestLine(line) || isHostHeader(line); }
