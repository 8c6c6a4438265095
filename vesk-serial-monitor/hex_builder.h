// The Intel HEX artifact builder (-build): the bytes of a script file, as they
// are, written as Intel HEX beside the script.
#pragma once

#include <string>
#include <string_view>

#include "hex_output_name.h"

/// The artifact's text: 16-byte data records from offset 0, an extended linear
/// address record (type 04) before each data record past a 64 KiB boundary,
/// and the end-of-file record.
std::string formatHex(std::string_view bytes);


/// Builds the artifact of `filename` and reports on the console; false when
/// the script could not be read or the artifact could not be written.
bool buildHex(const std::string& filename);
