// Reading and writing "kesh.json".
#include "manifest.h"

#include "file_read.h"

#include <utf8proc.h>

#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "project_files.h"
#include "utf8.h"

using nlohmann::ordered_json;

namespace {

// The permission bits a rewritten manifest keeps.
constexpr mode_t kKeptModeBits = 0777;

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

// Nesting deeper than this is refused as a broken manifest: the writer keeps
// unknown values, and writing one walks its levels recursively. A manifest
// needs two levels.
constexpr int kMaxManifestNesting = 256;

// The key field is read from in object: its exact key if present, else the
// last key equal to it in any letter case; none when neither is there.
const std::string* fieldKey(const ordered_json& object, const std::string& field) {
  auto exact = object.find(field);
  if (exact != object.end()) return &exact.key();
  const std::string* found = nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (folded(it.key()) == field) found = &it.key();
  }
  return found;
}

// The value of field in object, or nullptr; its key joins *read.
const ordered_json* fieldValue(const ordered_json& object, const std::string& field, std::set<std::string>* read) {
  const std::string* key = fieldKey(object, field);
  if (!key) return nullptr;
  read->insert(*key);
  return &object.at(*key);
}

// Reads a text field; false for a value of the wrong type. Null leaves it empty.
bool readText(const ordered_json& object, const std::string& field, std::string* into, std::set<std::string>* read) {
  const ordered_json* value = fieldValue(object, field, read);
  if (!value || value->is_null()) return true;
  if (!value->is_string()) return false;
  *into = value->get<std::string>();
  return true;
}

bool readDependencies(const ordered_json& object, std::optional<std::map<std::string, std::string>>* into,
                      std::set<std::string>* read) {
  const ordered_json* value = fieldValue(object, "dependencies", read);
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

// The document in text, or a discarded value for broken JSON and for nesting
// beyond kMaxManifestNesting.
ordered_json parsedDocument(std::string_view text) {
  int deepest = 0;
  auto measure = [&deepest](int depth, ordered_json::parse_event_t, ordered_json&) {
    deepest = std::max(deepest, depth);
    return true;
  };
  ordered_json doc = ordered_json::parse(text, measure, false);
  if (deepest > kMaxManifestNesting) return ordered_json(ordered_json::value_t::discarded);
  return doc;
}

// A code point that none of the manifest's texts holds; it marks invalid bytes
// through the JSON writer so they come out as the escape \ufffd.
std::string unusedMarker(const manifest& m) {
  std::string all = m.Name + m.Template + m.Version + m.Main;
  if (m.Dependencies) {
    for (const auto& [k, v] : *m.Dependencies) all += k + v;
  }
  for (const auto& [k, v] : m.OtherKeys) all += k + v;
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
  ordered_json doc = parsedDocument(text);
  if (doc.is_discarded()) return std::nullopt;
  manifest m;
  if (doc.is_null()) return m;
  if (!doc.is_object()) return std::nullopt;
  std::set<std::string> read;
  if (!readText(doc, "name", &m.Name, &read) || !readText(doc, "template", &m.Template, &read) ||
      !readText(doc, "version", &m.Version, &read) || !readText(doc, "main", &m.Main, &read) ||
      !readDependencies(doc, &m.Dependencies, &read)) {
    return std::nullopt;
  }
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (!read.contains(it.key())) m.OtherKeys.emplace_back(it.key(), it->dump());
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
  ordered_json doc;
  doc["name"] = clean(m.Name);
  doc["template"] = clean(m.Template);
  doc["version"] = clean(m.Version);
  doc["main"] = clean(m.Main);
  doc["dependencies"] = ordered_json::object();
  if (m.Dependencies) {
    for (const auto& [name, file] : *m.Dependencies) doc["dependencies"][clean(name)] = clean(file);
  }
  for (const auto& [key, value] : m.OtherKeys) {
    // A key the writer sets itself keeps the writer's value.
    if (!doc.contains(key)) doc[key] = ordered_json::parse(value, nullptr, false);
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

CmdError checkManifestWrite() { return checkProjectWrite({".", kManifestFile}); }

CmdError writeManifest(const manifest& m) {
  if (CmdError refused = checkManifestWrite()) return refused;
  // The file keeps the mode its owner gave it; a new one gets kesh-cli's own.
  struct stat info;
  if (::lstat(kManifestFile, &info) == 0 && S_ISREG(info.st_mode)) {
    return writeProjectFile({".", kManifestFile}, manifestText(m), info.st_mode & kKeptModeBits);
  }
  return writeProjectFile({".", kManifestFile}, manifestText(m));
}
