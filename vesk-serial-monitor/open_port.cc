// Port choice through the platform's serial-port enumeration, and opening the
// chosen port as the node link.
#include "open_port.h"

#include <libserialport.h>

#include <algorithm>
#include <cctype>

#include "serial_link.h"
#include "state.h"

namespace {

/// The first port of the platform's enumeration; only the list is looked at.
std::optional<std::string> firstEnumeratedPort() {
  sp_port** ports = nullptr;
  std::optional<std::string> first;
  if (sp_list_ports(&ports) == SP_OK && ports && ports[0]) {
    if (const char* name = sp_get_port_name(ports[0])) first = name;
  }
  if (ports) sp_free_port_list(ports);
  return first;
}

bool isHeadless(const std::string& name) {
  return std::equal(name.begin(), name.end(), "none", "none" + 4, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

}  // namespace

std::optional<std::string> choosePort(const std::string& requested) {
  if (requested == "auto") return firstEnumeratedPort();
  return requested;
}

std::string openPort(const std::string& pName, unsigned baudRate) {
  port.reset();
  if (isHeadless(pName)) return {};
  std::string error;
  port = SerialLink::open(pName, baudRate, &error);
  return port ? std::string() : error;
}
