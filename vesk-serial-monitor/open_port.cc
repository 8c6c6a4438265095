// Port choice through the platform's serial-port enumeration, and opening the
// chosen port as the node link.
#include "open_port.h"

#include <libserialport.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "port_order.h"
#include "serial_link.h"
#include "state.h"

namespace {

/// The names of the platform's enumeration of serial ports; only the list is
/// looked at, and an enumeration error gives an empty one.
std::vector<std::string> enumeratedPorts() {
  sp_port** ports = nullptr;
  std::vector<std::string> names;
  if (sp_list_ports(&ports) == SP_OK && ports) {
    for (sp_port** p = ports; *p; ++p) {
      if (const char* name = sp_get_port_name(*p)) names.emplace_back(name);
    }
  }
  if (ports) sp_free_port_list(ports);
  return names;
}

/// The first enumerated port, a USB serial device (a board) before any other.
std::optional<std::string> firstEnumeratedPort() {
  std::vector<std::string> names = usbSerialFirst(enumeratedPorts());
  if (names.empty()) return std::nullopt;
  return names.front();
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
