// Port choice and opening. (Placeholder until the console monitor lands.)
#include "open_port.h"

std::optional<std::string> choosePort(const std::string& requested) { return requested; }
std::string openPort(const std::string&, unsigned) { return {}; }
