// Reading and writing "kesh.json".
#include "manifest.h"

#include "file_read.h"

#include <utf8proc.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "project_files.h"
#include "utf8.h"

using nlohmann::json;

namespace {

// Unicode simple case folding, so "MAIN" and "Main" both name "main".
std::string folded(const std::string& key) {
  utf8proc_uint8_t* out = nullptr;
  auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(key.data()),
                        static_cast<utf8proc_ssize_t>(key.size()), &out, UTF8PROC_CASEFOLD);
  if (n < 0) return key;
  std::string result(reinterpret_cast<char*>(out), static_cast<size_t>(n));
  std::free(out);
  return result;
}

// The value of field in object: its exact key if present, else the last key
// equal to it in any letter case; nullptr when neither is there.
const json* fieldValue(const json& object, const std::string& field) {
  auto exact = object.find(field);
  if (exact != object.end()) return &*exact;
  const json* found = nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (folded(it.key()) == field) found = &*it;
  }
  return found;
}

// Reads a text field; false for a value of the wrong type. Null leaves it empty.
bool readText(const json& object, const std::string& field, std::string* into) {
  const json* value = fieldValue(object, field);
  if (!value || value->is_null()) return true;
  if (!value->is_string()) return false;
  *into = value->get<std::string>();
  return true;
}

bool readDependencies(const json& object, std::optional<std::map<std::string, std::string>>* into) {
  const json* value = fieldValue(object, "dependencies");
  if (!value || value->is_null()) return true;
  if (!value->is_object()) return false;
  std::map<std::string, std::string> deps;
  for (auto it = value->begin(); it != value->end(); ++it) {
    if (it->is_null()) {
      deps[it.key()] = "";
    } else if (it->is_string()) {
      deps[it.key()] = it->get<std::string>();
    } else {
      return false;
    }
  }
  *into = std::move(deps);
  return true;
}

// A code point that none of the manifest's texts holds; it marks invalid bytes
// through the JSON writer so they come out as the escape \ufffd.
std::string unusedMarker(const manifest& m) {
  std::string all = m.Name + m.Template + m.Version + m.Main;
  if (m.Dependencies) {
    for (const auto& [k, v] : *m.Dependencies) all += k + v;
  }
  for (char32_t cp = 0xFDD0; cp <= 0xFDEF; ++cp) {  // Unicode noncharacters
    std::string marker = {static_cast<char>(0xEF), static_cast<char>(0xB7),
                          static_cast<char>(0x90 + (cp - 0xFDD0))};
    if (all.find(marker) == std::string::npos) return marker;
  }
  return std::string(kReplacementChar);
}

std::string withInvalidBytesMarked(const std::string& text, const std::string& marker) {
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    size_t n = utf8SequenceLength(text, pos);
    if (n == 0) {
      out += marker;
      ++pos;
    } else {
      out.append(text, pos, n);
      pos += n;
    }
  }
  return out;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::optional<manifest> parseManifest(std::string_view text) {
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  manifest m;
  if (doc.is_null()) return m;
  if (!doc.is_object()) return std::nullopt;
  if (!readText(doc, "name", &m.Name) || !readText(doc, "template", &m.Template) ||
      !readText(doc, "version", &m.Version) || !readText(doc, "main", &m.Main) ||
      !readDependencies(doc, &m.Dependencies)) {
    return std::nullopt;
  }
  return m;
}

std::optional<manifest> projectManifest() {
  std::optional<std::string> text = readWholeFile(kManifestFile);
  if (!text) return std::nullopt;
  return parseManifest(*text);
}

std::string manifestText(const manifest& m) {
  std::string marker = unusedMarker(m);
  auto clean = [&](const std::string& s) { return withInvalidBytesMarked(s, marker); };
  nlohmann::ordered_json doc;
  doc["name"] = clean(m.Name);
  doc["template"] = clean(m.Template);
  doc["version"] = clean(m.Version);
  doc["main"] = clean(m.Main);
  doc["dependencies"] = nlohmann::ordered_json::object();
  if (m.Dependencies) {
    for (const auto& [name, file] : *m.Dependencies) doc["dependencies"][clean(name)] = clean(file);
  }
  std::string text = doc.dump(2);
  // These only ever stand inside strings, so escaping them in the whole text is safe.
  replaceAll(text, "&", "\\u0026");
  replaceAll(text, "<", "\\u003c");
  replaceAll(text, ">", "\\u003e");
  replaceAll(text, "\xE2\x80\xA8", "\\u2028");
  replaceAll(text, "\xE2\x80\xA9", "\\u2029");
  replaceAll(text, marker, "\\ufffd");
  return text + "\n";
}

CmdError writeManifest(const manifest& m) { return writeProjectFile({".", kManifestFile}, manifestText(m)); }
