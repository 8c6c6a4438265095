// Integer reading and text form of interpreter values.
#include "value.h"

#include <fmt/format.h>

int64_t intOf(const Value& value) {
  const int64_t* i = value.integer();
  return i ? *i : 0;
}

std::string textOf(const Value& value) {
  if (const int64_t* i = value.integer()) return std::to_string(*i);
  if (const std::string* s = value.text()) return *s;
  if (const SensorTuple* t = value.tuple()) {
    // A dump of the node record: the element records' addresses, never read back.
    std::string dump = "&{true [";
    if (t->list) {
      for (size_t i = 0; i < t->list->List.size(); ++i)
        dump += fmt::format("{}{}", i ? " " : "", static_cast<const void*>(t->list->List[i].get()));
    }
    return dump + "] }";
  }
  return "<nil>";
}
