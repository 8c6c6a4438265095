// Script loading with INCLUDE splicing for the translation.
#include "script_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "file_read.h"
#include "script_text.h"
#include "symbols.h"
#include "transpile_messages.h"

namespace {

std::string directoryOf(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return cleanPath(path.substr(0, slash + 1));
}

/// True when nothing at all answers to path: a missing file or folder on the way.
bool nothingAt(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

/// The file an INCLUDE names: beside the including file, or, when nothing is
/// there, in the working folder, where the interpreter looks for it at run
/// time. With neither there, the path beside the including file, whose read
/// then names what is missing.
std::string resolveInclude(const Expr& arg, const std::string& includer) {
  std::string_view name = arg.IsList ? std::string_view{} : std::string_view{arg.Atom};
  while (name.starts_with('"')) name.remove_prefix(1);
  while (name.ends_with('"')) name.remove_suffix(1);
  if (name.starts_with('/')) return std::string(name);
  std::string beside = cleanPath(directoryOf(includer) + "/" + std::string(name));
  if (name.empty() || !nothingAt(beside)) return beside;
  std::string inWorkingFolder = cleanPath(name);
  return nothingAt(inWorkingFolder) ? beside : inWorkingFolder;
}

}  // namespace

std::string cleanPath(std::string_view path) {
  bool rooted = path.starts_with('/');
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string_view::npos) next = path.size();
    std::string_view part = path.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(parts[i]);
  }
  if (out.empty()) out = ".";
  return out;
}

LoadedScript parseForms(std::string_view code, std::vector<std::string> warns) {
  LoadedScript result;
  result.warnings = std::move(warns);
  Tokens tokens = tokenize(prepareScriptText(code));
  while (ExprPtr form = parse(tokens)) result.forms.push_back(std::move(form));
  return result;
}

namespace {

/// One translation's loading: the cleaned paths of the files whose INCLUDE led
/// to the file being read, and the script text read so far.
struct Loading {
  std::vector<std::string> chain;
  size_t expanded = 0;
  std::vector<std::string> warnings;
};

/// Appends the forms of path, its INCLUDEs spliced, to out; the error, if any.
/// Every file's forms go straight into out, so a deep chain moves none twice.
std::optional<std::string> loadInto(const std::string& path, Loading& load, std::vector<ExprPtr>& out) {
  std::string cleaned = cleanPath(path);
  if (std::find(load.chain.begin(), load.chain.end(), cleaned) != load.chain.end()) {
    return fmt::format(fmt::runtime(msg::kIncludeCycle), path);
  }
  if (load.chain.size() >= kMaxIncludeDepth) {
    return fmt::format(fmt::runtime(msg::kIncludeTooDeep), kMaxIncludeDepth, path);
  }
  std::string readError;
  std::optional<std::string> text = readWholeFile(path, &readError);
  if (!text) return readError;
  load.expanded += text->size();
  if (load.expanded > kMaxExpandedScriptBytes) {
    return fmt::format(fmt::runtime(msg::kIncludeTooLarge), kMaxExpandedScriptBytes, path);
  }
  LoadedScript parsed = parseForms(*text, {});
  text.reset();

  load.chain.push_back(std::move(cleaned));
  std::optional<std::string> error;
  for (ExprPtr& form : parsed.forms) {
    if (!isCall(form, "INCLUDE") || form->List.size() < 2) {
      out.push_back(std::move(form));
      continue;
    }
    if (std::string_view head = form->List[0]->Atom; head != "INCLUDE") {
      // The interpreter knows INCLUDE in upper case only.
      load.warnings.push_back(fmt::format(fmt::runtime(msg::kFormNotUpperCase), quoted(head), "INCLUDE", quoted(head)));
    }
    std::string included = resolveInclude(*form->List[1], path);
    if (std::optional<std::string> inner = loadInto(included, load, out)) {
      error = fmt::format(fmt::runtime(msg::kIncludeWrap), included, *inner);
      break;
    }
  }
  load.chain.pop_back();
  return error;
}

}  // namespace

LoadedScript loadScript(const std::string& path, const std::vector<std::string>& stack) {
  Loading load;
  for (const std::string& entry : stack) load.chain.push_back(cleanPath(entry));
  LoadedScript result;
  result.error = loadInto(path, load, result.forms);
  result.warnings = std::move(load.warnings);
  if (result.error) result.forms.clear();
  return result;
}
