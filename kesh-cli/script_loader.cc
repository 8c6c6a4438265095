// Script loading with INCLUDE splicing for the translation.
#include "script_loader.h"

#include <fcntl.h>
#include <unistd.h>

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

/// The file an INCLUDE names, relative to the including file's directory.
std::string resolveInclude(const Expr& arg, const std::string& includer) {
  std::string_view name = arg.IsList ? std::string_view{} : std::string_view{arg.Atom};
  while (name.starts_with('"')) name.remove_prefix(1);
  while (name.ends_with('"')) name.remove_suffix(1);
  if (name.starts_with('/')) return std::string(name);
  return cleanPath(directoryOf(includer) + "/" + std::string(name));
}

bool onChain(const std::string& path, const std::vector<std::string>& stack) {
  std::string cleaned = cleanPath(path);
  for (const auto& entry : stack) {
    if (cleanPath(entry) == cleaned) return true;
  }
  return false;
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

/// loadScript with the count of script bytes read so far in this translation.
LoadedScript loadCounted(const std::string& path, const std::vector<std::string>& stack, size_t* expanded) {
  LoadedScript result;
  if (onChain(path, stack)) {
    result.error = fmt::format(fmt::runtime(msg::kIncludeCycle), path);
    return result;
  }
  if (stack.size() >= kMaxIncludeDepth) {
    result.error = fmt::format(fmt::runtime(msg::kIncludeTooDeep), kMaxIncludeDepth, path);
    return result;
  }
  std::string readError;
  std::optional<std::string> text = readWholeFile(path, &readError);
  if (!text) {
    result.error = std::move(readError);
    return result;
  }
  *expanded += text->size();
  if (*expanded > kMaxExpandedScriptBytes) {
    result.error = fmt::format(fmt::runtime(msg::kIncludeTooLarge), kMaxExpandedScriptBytes, path);
    return result;
  }
  LoadedScript parsed = parseForms(*text, {});
  text.reset();

  std::vector<std::string> chain = stack;
  chain.push_back(path);
  for (ExprPtr& form : parsed.forms) {
    if (!isCall(form, "INCLUDE") || form->List.size() < 2) {
      result.forms.push_back(std::move(form));
      continue;
    }
    std::string included = resolveInclude(*form->List[1], path);
    LoadedScript inner = loadCounted(included, chain, expanded);
    result.warnings.insert(result.warnings.end(), inner.warnings.begin(), inner.warnings.end());
    if (inner.error) {
      result.forms.clear();
      result.error = fmt::format(fmt::runtime(msg::kIncludeWrap), included, *inner.error);
      return result;
    }
    for (ExprPtr& f : inner.forms) result.forms.push_back(std::move(f));
  }
  return result;
}

}  // namespace

LoadedScript loadScript(const std::string& path, const std::vector<std::string>& stack) {
  size_t expanded = 0;
  return loadCounted(path, stack, &expanded);
}
