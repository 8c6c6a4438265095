// Test support: a circuit file read back with expat into the few things the
// tests compare (design name, components, the Nano's sketch).
#pragma once

#include <expat.h>

#include <string>
#include <string_view>
#include <vector>

namespace clitest {

/// What a parsed circuit file says: design name, then per component its
/// toolID, the text of its first xsd:string item, and its tie point count.
struct Design {
  std::string name;
  struct Component {
    std::string toolID, sketch;
    bool hasSketch = false;
    int tiePoints = 0;
  };
  std::vector<Component> components;
  std::string error;
};

/// Reads a circuit file back with expat into a Design.
class DesignReader {
 public:
  static Design read(std::string_view doc) {
    DesignReader r;
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetUserData(p, &r);
    XML_SetElementHandler(p, onStart, onEnd);
    XML_SetCharacterDataHandler(p, onText);
    if (XML_Parse(p, doc.data(), static_cast<int>(doc.size()), true) != XML_STATUS_OK) {
      r.design_.error = XML_ErrorString(XML_GetErrorCode(p));
    }
    XML_ParserFree(p);
    return r.design_;
  }

 private:
  static void XMLCALL onStart(void* u, const XML_Char* el, const XML_Char** attrs) {
    auto* r = static_cast<DesignReader*>(u);
    std::string name = el;
    r->path_.push_back(name);
    r->text_.clear();
    if (name == "SaveComponent") r->design_.components.emplace_back();
    if (name == "TiePointID") r->design_.components.back().tiePoints++;
    r->inSketch_ = false;
    if (name == "anyType" && r->path_.size() == 5 && !r->design_.components.back().hasSketch) {
      for (int i = 0; attrs[i]; i += 2) {
        if (std::string(attrs[i]) == "xsi:type" && std::string(attrs[i + 1]) == "xsd:string") r->inSketch_ = true;
      }
    }
  }
  static void XMLCALL onEnd(void* u, const XML_Char* el) {
    auto* r = static_cast<DesignReader*>(u);
    std::string name = el;
    if (name == "name" && r->path_.size() == 2) r->design_.name = r->text_;
    if (name == "toolID") r->design_.components.back().toolID = r->text_;
    if (r->inSketch_) {
      r->design_.components.back().sketch = r->text_;
      r->design_.components.back().hasSketch = true;
      r->inSketch_ = false;
    }
    r->path_.pop_back();
  }
  static void XMLCALL onText(void* u, const XML_Char* s, int len) { static_cast<DesignReader*>(u)->text_.append(s, len); }

  Design design_;
  std::vector<std::string> path_;
  std::string text_;
  bool inSketch_ = false;
};

}  // namespace clitest
