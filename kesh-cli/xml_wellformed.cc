// Well-formedness check with expat. The parse builds nothing: no handler keeps
// data, and it stops where the root element ends.
#include "xml_wellformed.h"

#include <expat.h>

#include <climits>
#include <memory>
#include <string>

namespace {

/// Element depth, so the parse can stop once the root element has closed.
struct ParseDepth {
  XML_Parser parser;
  long depth = 0;
};

void XMLCALL onStart(void* user, const XML_Char*, const XML_Char**) { ++static_cast<ParseDepth*>(user)->depth; }

void XMLCALL onEnd(void* user, const XML_Char*) {
  auto* state = static_cast<ParseDepth*>(user);
  if (--state->depth == 0) XML_StopParser(state->parser, XML_FALSE);
}

struct ParserFree {
  void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

// Feeds the document in slices that fit expat's int length.
XML_Status parseAll(XML_Parser parser, std::string_view doc) {
  constexpr size_t kSlice = 1u << 24;
  do {
    size_t n = doc.size() < kSlice ? doc.size() : kSlice;
    bool last = n == doc.size();
    XML_Status status = XML_Parse(parser, doc.data(), static_cast<int>(n), last);
    if (status != XML_STATUS_OK || last) return status;
    doc.remove_prefix(n);
  } while (true);
}

}  // namespace

CmdError xmlSyntaxError(std::string_view doc) {
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
  if (!parser) return std::string("out of memory");
  ParseDepth state{parser.get()};
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), onStart, onEnd);
  if (parseAll(parser.get(), doc) == XML_STATUS_OK) return std::nullopt;
  XML_Error code = XML_GetErrorCode(parser.get());
  if (code == XML_ERROR_ABORTED) return std::nullopt;  // stopped after the root element
  return "XML syntax error on line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
         XML_ErrorString(code);
}
