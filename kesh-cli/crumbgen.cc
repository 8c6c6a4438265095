// Circuit file generation: two splices into a copy of the embedded base design.
// Plain string search throughout: the base file is large and regular
// expressions over it would be slow.
#include "crumbgen.h"

#include "project_files.h"
#include "xml_escape.h"
#include "xml_wellformed.h"

namespace {

// Texts of this unit.
constexpr std::string_view kBasePath = "crubase/happy-birthday.cru";
constexpr std::string_view kErrNoNano = "base .cru does not contain a Nano component (toolID 20)";
constexpr std::string_view kErrNoNanoBlock = "cannot locate Nano component block in base .cru";
constexpr std::string_view kErrNoSketchElement = "cannot locate sketch code element in Nano data";
constexpr std::string_view kErrNoSerialBuffer = "serial buffer element missing after injection (template changed?)";
constexpr std::string_view kErrNotWellFormed = "generated .cru is not well-formed XML: ";

constexpr std::string_view kNameOpen = "  <name>";
constexpr std::string_view kNameClose = "</name>";
constexpr std::string_view kNanoToolID = "<toolID>20</toolID>";
constexpr std::string_view kComponentOpen = "<SaveComponent>";
constexpr std::string_view kSketchOpen = "<anyType xsi:type=\"xsd:string\">";
constexpr std::string_view kSketchClose = "</anyType>";
constexpr std::string_view kSerialBuffer = "<anyType xsi:type=\"xsd:string\" />";

// End of a name line starting at `pos`: "  <name>", no "<", "</name>", and a
// line feed if one follows at once. npos when the line is no name line.
size_t nameLineEnd(std::string_view text, size_t pos) {
  if (text.substr(pos, kNameOpen.size()) != kNameOpen) return std::string_view::npos;
  size_t lt = text.find('<', pos + kNameOpen.size());
  if (lt == std::string_view::npos || text.substr(lt, kNameClose.size()) != kNameClose) {
    return std::string_view::npos;
  }
  size_t end = lt + kNameClose.size();
  return end < text.size() && text[end] == '\n' ? end + 1 : end;
}

// Every name line, at the text's start or after a line feed, becomes the new one.
std::string replaceNameLines(std::string_view text, std::string_view name) {
  if (text.find(std::string("\n").append(kNameOpen)) == std::string_view::npos) return std::string(text);
  std::string line = std::string(kNameOpen).append(xmlEscape(name)).append(kNameClose).append("\n");
  std::string out;
  out.reserve(text.size() + line.size());
  size_t copied = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = nameLineEnd(text, pos);
    if (end != std::string_view::npos) {
      out.append(text, copied, pos - copied).append(line);
      copied = pos = end;
      if (pos > 0 && text[pos - 1] == '\n') continue;
    }
    size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) break;
    pos = lf + 1;
  }
  out.append(text, copied);
  return out;
}

CruResult failure(std::string_view message) { return {{}, std::string(message)}; }

}  // namespace

CruResult generateCRUFrom(const EmbeddedFS& fs, std::string_view sketch, std::string_view name) {
  EmbeddedRead base = fs.readFile(kBasePath);
  if (base.error) return {{}, base.error};
  std::string text = replaceNameLines(base.data, name);

  size_t tool = text.rfind(kNanoToolID);
  if (tool == std::string::npos) return failure(kErrNoNano);
  size_t component = tool == 0 ? std::string::npos : text.rfind(kComponentOpen, tool - 1);
  if (component == std::string::npos) return failure(kErrNoNanoBlock);
  size_t open = text.find(kSketchOpen, component);
  size_t close = open == std::string::npos ? open : text.find(kSketchClose, open + kSketchOpen.size());
  if (close == std::string::npos) return failure(kErrNoSketchElement);

  std::string element = std::string(kSketchOpen).append(xmlEscape(sketch)).append(kSketchClose);
  text.replace(open, close + kSketchClose.size() - open, element);
  if (text.find(kSerialBuffer) == std::string::npos) return failure(kErrNoSerialBuffer);
  return {std::move(text), std::nullopt};
}

CruResult GenerateCRU(std::string_view sketch, std::string_view name) {
  return generateCRUFrom(cruBaseFS(), sketch, name);
}

CmdError WriteCRU(const std::string& path, std::string_view data) {
  if (CmdError error = writeProjectFile(projectPlace(path), data)) return error;
  if (CmdError syntax = xmlSyntaxError(data)) return std::string(kErrNotWellFormed) + *syntax;
  return std::nullopt;
}
