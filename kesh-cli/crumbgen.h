// Circuit files for the CRUMB simulator: the embedded base design with the
// design name and the Nano's sketch put in, written out and checked as XML.
#pragma once

#include <string>
#include <string_view>

#include "cli_error.h"
#include "embedded_fs.h"

/// The bytes of a circuit file, or (with no bytes) why none could be made.
struct CruResult {
  std::string bytes;
  CmdError error;
};

/// The base circuit file with `name` as design name and `sketch` as the Nano's program.
CruResult GenerateCRU(std::string_view sketch, std::string_view name);

/// As GenerateCRU, taking the base file "crubase/happy-birthday.cru" from `fs`.
CruResult generateCRUFrom(const EmbeddedFS& fs, std::string_view sketch, std::string_view name);

/// Writes `data` to `path` (mode 0644) whole, never through a symbolic link
/// inside the working directory (nor at the file itself), then checks that it
/// is well-formed XML; the file stays on disk when the check fails.
CmdError WriteCRU(const std::string& path, std::string_view data);
