// The artifact's name beside its script.
#include "hex_output_name.h"

#include <string_view>

std::string hexOutputName(const std::string& scriptPath) {
  std::string_view name = scriptPath;
  // Order matters: ".kesh" is tried first, so "a.lisp.kesh" loses both suffixes while
  // "a.kesh.lisp" keeps ".kesh".
  for (std::string_view extension : {".kesh", ".lisp"}) {
    if (name.ends_with(extension)) name.remove_suffix(extension.size());
  }
  return std::string(name) + ".hex";
}
