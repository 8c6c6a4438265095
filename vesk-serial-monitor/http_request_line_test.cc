// Which control-port lines are taken for HTTP: request lines and Host headers,
// never a control line.
#include "http_request_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  std::string line;
  bool http;
  const char* why;
};

// A line counts as HTTP only when a method starts it followed by one space, or when it starts with
// "host:" in any case. So "run GET / HTTP/1.1" and "run /tmp/host: a.kesh" stay control lines.
TEST(HttpRequestLineTest, RequestLinesAndHostHeadersAreHttpControlLinesAreNot) {
  // In "GET  / HTTP/1.1" the target before " HTTP/" is " /", whose blank rejects it; "GET
  // HTTP/1.1" has no " HTTP/" after the method's space at all.
  const Case cases[] = {
      {"GET / HTTP/1.1", true, "a browser's page load"},
      {"POST /x?y=1 HTTP/1.1", true, "fetch() with a body"},
      {"PUT /a HTTP/1.0", true, "another method"},
      {"DELETE /a HTTP/1.1", true, "another method"},
      {"HEAD / HTTP/1.1", true, "another method"},
      {"OPTIONS * HTTP/1.1", true, "a CORS preflight"},
      {"PATCH /a HTTP/1.1", true, "another method"},
      {"CONNECT 127.0.0.1:9000 HTTP/1.1", true, "a proxy tunnel"},
      {"TRACE / HTTP/1.1", true, "another method"},
      {"GET http://127.0.0.1:9000/ HTTP/2", true, "an absolute target, any version"},
      {"Host: 127.0.0.1:9000", true, "the Host header"},
      {"host:127.0.0.1", true, "lower case, no space"},
      {"HOST: x", true, "upper case"},
      {"hOsT:", true, "mixed case, empty value"},
      {"stop", false, "halt"},
      {"run (LOG 1)", false, "program text"},
      {"run GET / HTTP/1.1", false, "a run line whose path looks like a request"},
      {"run /tmp/host: a.kesh", false, "a run line naming a host: path"},
      {"GET / HTTP", false, "no slash after HTTP"},
      {"GET  / HTTP/1.1", false, "two spaces: no target"},
      {"GET / x HTTP/1.1", false, "a target with a blank"},
      {"GET HTTP/1.1", false, "no target"},
      {"get / HTTP/1.1", false, "methods are upper case"},
      {"GETS / HTTP/1.1", false, "not a method"},
      {"GET", false, "the method alone"},
      {"Hostname: x", false, "another header"},
      {"Host", false, "no colon"},
      {"Accept: */*", false, "a header other than Host"},
      {"", false, "empty"},
  };
  // A failure prints the line in quotes with its reason, so an empty line or one with extra blanks
  // stays readable in the output.
  for (const Case& c : cases) EXPECT_EQ(isHttpLine(c.line), c.http) << '"' << c.line << "\": " << c.why;
}

}  // namespace
