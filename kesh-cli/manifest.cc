// Reading and writing "kesh.json".
#include "manifest.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "package_texts.h"
#include "project_files.h"
#include "quoted.h"
#include "utf8.h"

using nlohmann::ordered_json;
using namespace package_texts;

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

// What is wrong with the value at key, which should be of the kind expected names.
std::string wrongType(const std::string& key, const ordered_json& value, std::string_view expected) {
  return fmt::format(fmt::runtime(expected), quotedText(key), value.type_name());
}

// Reads a text field; a value of another type is what is wrong. Null leaves it empty.
CmdError readText(const ordered_json& object, const std::string& field, std::string* into,
                  std::set<std::string>* read) {
  const std::string* key = fieldKey(object, field);
  if (!key) return std::nullopt;
  read->insert(*key);
  const ordered_json& value = object.at(*key);
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) return wrongType(*key, value, kManifestTextType);
  *into = value.get<std::string>();
  return std::nullopt;
}

CmdError readDependencies(const ordered_json& object, std::optional<std::map<std::string, std::string>>* into,
                          std::set<std::string>* read) {
  const std::string* key = fieldKey(object, "dependencies");
  if (!key) return std::nullopt;
  read->insert(*key);
  const ordered_json& value = object.at(*key);
  if (value.is_null()) return std::nullopt;
  if (!value.is_object()) return wrongType(*key, value, kManifestDependenciesType);
  std::map<std::string, std::string> deps;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it->is_null()) {
      deps[it.key()] = "";
    } else if (it->is_string()) {
      deps[it.key()] = it->get<std::string>();
    } else {
      return wrongType(it.key(), *it, kManifestDependencyType);
    }
  }
  *into = std::move(deps);
  return std::nullopt;
}

// The offset of the first byte of text that starts no well-formed UTF-8 sequence.
std::optional<size_t> firstInvalidByte(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    size_t n = utf8SequenceLength(text, pos);
    if (n == 0) return pos;
    pos += n;
  }
  return std::nullopt;
}

// The parser's account of a syntax error, without the tag its exception carries.
std::string syntaxError(const ordered_json::parse_error& error) {
  std::string_view what = error.what();
  size_t tagEnd = what.find("] ");
  return std::string(tagEnd == std::string_view::npos ? what : what.substr(tagEnd + 2));
}

// The document in text, or none with *why saying what is wrong: text that is
// not UTF-8, broken JSON, or nesting beyond kMaxManifestNesting.
std::optional<ordered_json> parsedDocument(std::string_view text, std::string* why) {
  if (std::optional<size_t> invalid = firstInvalidByte(text)) {
    *why = fmt::format(kManifestNotUtf8, *invalid);
    return std::nullopt;
  }
  int deepest = 0;
  auto measure = [&deepest](int depth, ordered_json::parse_event_t, ordered_json&) {
    deepest = std::max(deepest, depth);
    return true;
  };
  ordered_json doc;
  try {
    doc = ordered_json::parse(text, measure);
  } catch (const ordered_json::parse_error& error) {
    *why = fmt::format(kManifestNotJson, syntaxError(error));
    return std::nullopt;
  }
  if (deepest > kMaxManifestNesting) {
    *why = fmt::format(kManifestTooDeep, kMaxManifestNesting);
    return std::nullopt;
  }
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

// The manifest in text, or none with *why saying what is wrong with it.
std::optional<manifest> readManifest(std::string_view text, std::string* why) {
  std::optional<ordered_json> doc = parsedDocument(text, why);
  if (!doc) return std::nullopt;
  manifest m;
  if (doc->is_null()) return m;
  if (!doc->is_object()) {
    *why = fmt::format(kManifestNotObject, doc->type_name());
    return std::nullopt;
  }
  std::set<std::string> read;
  for (auto [field, into] : {std::pair{"name", &m.Name}, std::pair{"template", &m.Template},
                             std::pair{"version", &m.Version}, std::pair{"main", &m.Main}}) {
    if (CmdError wrong = readText(*doc, field, into, &read)) {
      *why = std::move(*wrong);
      return std::nullopt;
    }
  }
  if (CmdError wrong = readDependencies(*doc, &m.Dependencies, &read)) {
    *why = std::move(*wrong);
    return std::nullopt;
  }
  for (auto it = doc->begin(); it != doc->end(); ++it) {
    if (!read.contains(it.key())) m.OtherKeys.emplace_back(it.key(), it->dump());
  }
  return m;
}

}  // namespace

std::optional<manifest> parseManifest(std::string_view text, std::string* problem) {
  std::string why;
  std::optional<manifest> m = readManifest(text, &why);
  if (!m && problem) *problem = fmt::format(kManifestUnusable, why);
  return m;
}

std::optional<manifest> projectManifest(ManifestProblem* problem) {
  FileReadFailure failure;
  std::optional<std::string> text = readWholeFile(kManifestFile, &failure, kMaxManifestBytes);
  if (text) return parseManifest(*text, problem ? &problem->message : nullptr);
  if (problem) {
    problem->missing = failure.fault == FileReadFault::CannotRead && !pathExists(kManifestFile);
    problem->message = fmt::format(kManifestUnusable, failure.message);
  }
  return std::nullopt;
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
  replaceAll(text, marker, "\\ufffd");
  return text + "\n";
}

CmdError checkManifestSize(std::string_view text) {
  if (text.size() <= kMaxManifestBytes) return std::nullopt;
  return fmt::format(kManifestTooLarge, text.size(), kMaxManifestBytes);
}

CmdError checkManifestWrite() { return checkProjectWrite({".", kManifestFile}); }

CmdError writeManifestText(const std::string& text) {
  if (CmdError refused = checkManifestWrite()) return refused;
  if (CmdError refused = checkManifestSize(text)) return refused;
  // The file keeps the mode its owner gave it; a new one gets kesh-cli's own.
  struct stat info;
  if (::lstat(kManifestFile, &info) == 0 && S_ISREG(info.st_mode)) {
    return writeProjectFile({".", kManifestFile}, text, info.st_mode & kKeptModeBits);
  }
  return writeProjectFile({".", kManifestFile}, text);
}
