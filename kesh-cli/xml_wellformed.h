// Well-formedness check of XML documents that kesh-cli writes.
#pragma once

#include <string_view>

#include "cli_error.h"

/// The XML reader's message for the first syntax error in `doc` (up to the
/// end of its root element), or none when the document is well-formed.
CmdError xmlSyntaxError(std::string_view doc);
