// Translation cost against the cost of merely reading the same text: a script
// of many forms and a script of deeply nested forms are translated into
// sketches and, separately, only tokenized and parsed. Prints each ratio and
// the translation's warning count; exits 1 when a ratio exceeds the bound that
// keeps translation a linear single pass, or when a workload is not translated
// whole: a warning, or a sketch that adds less than the script to an empty one.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reader.h"
#include "script_text.h"
#include "transpile.h"
#include "transpiler.h"

namespace {

constexpr double kMaxRatio = 5.0;
constexpr int kRepetitions = 5;
/// Enough forms to time, and few enough that the script stays well under the
/// largest script a translation reads (about four fifths of it).
constexpr size_t kManyForms = 20000;
/// Each nested form stays this far within the translator's depth bound, which
/// also counts the levels the emitters add around a form; a form cut at the
/// bound would be measured as less than it is.
constexpr size_t kDeepLevels = kMaxNestingDepth - 16;
static_assert(kDeepLevels % 2 == 0, "half the levels are statements, half expressions");
/// Enough nested forms to time; each is some two and a half kilobytes of script.
constexpr size_t kDeepForms = 25;

/// kManyForms top-level forms of the usual kinds, cycling through a few shapes.
std::string manyFormsScript() {
  const char* shapes[] = {
      "(SET n{0} (+ n{0} 1))",
      "(DEFUN f{0} (x) (IF (> x 3) (* x 2) (- x 1)))",
      "(WHILE (< n{0} 10) (SET n{0} (+ n{0} 1)) (LOG \"n=\" n{0}))",
      "(WRITE D 13 (MAP (READ A 0) 0 1023 0 255))",
      "(FOR i 0 3 (DELAY 10) (TOGGLE 13))",
  };
  std::string text;
  for (size_t i = 0; i < kManyForms; ++i) {
    std::string form = shapes[i % std::size(shapes)];
    std::string id = std::to_string(i / std::size(shapes));
    for (size_t at; (at = form.find("{0}")) != std::string::npos;) form.replace(at, 3, id);
    text += form;
    text += '\n';
  }
  return text;
}

/// kDeepForms top-level forms, each nested kDeepLevels deep through statements
/// and expressions.
std::string deepScript() {
  std::string form;
  for (size_t i = 0; i < kDeepLevels / 2; ++i) form += "(IF 1 ";
  for (size_t i = 0; i < kDeepLevels / 2; ++i) form += "(+ 1 ";
  form += "1";
  form.append(kDeepLevels, ')');
  form += '\n';
  std::string text;
  for (size_t i = 0; i < kDeepForms; ++i) text += form;
  return text;
}

/// The fastest of a few runs, in milliseconds.
double bestMillis(const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < kRepetitions; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

/// One script to time.
struct Workload {
  const char* name;
  std::string text;
};

/// The size of the sketch of a script with nothing in it, which any
/// translation writes; none when even that is refused.
std::optional<size_t> emptySketchSize(const std::filesystem::path& dir) {
  std::filesystem::path script = dir / "empty.kesh";
  std::ofstream(script) << "";
  TranspileResult empty = TranspileToC(script.string(), false);
  if (empty.error) {
    std::printf("an empty script translated to nothing: %s\n", empty.error->c_str());
    return std::nullopt;
  }
  return empty.sketch.size();
}

/// Times both paths over the workload and prints the ratio and the warning
/// count; false when the ratio is too high, or when the translation refuses
/// the script, warns, or adds to an empty script's sketch fewer bytes than the
/// script has (C is wordier than the script, so a translation that adds less
/// has skipped part of it).
bool compare(const Workload& w, const std::filesystem::path& dir, size_t emptySketch) {
  std::filesystem::path script = dir / (std::string(w.name) + ".kesh");
  std::ofstream(script) << w.text;
  TranspileResult first = TranspileToC(script.string(), false);
  if (first.error) {
    std::printf("%-10s %8zu bytes  translated nothing: %s\n", w.name, w.text.size(), first.error->c_str());
    return false;
  }
  const size_t sketchSize = first.sketch.size();
  const size_t written = sketchSize > emptySketch ? sketchSize - emptySketch : 0;
  double translate = bestMillis([&] { TranspileToC(script.string(), false); });
  double read = bestMillis([&] {
    // The script's forms are all kept, as any reader of a whole script keeps them.
    Tokens tokens = tokenize(prepareScriptText(w.text));
    std::vector<ExprPtr> forms;
    while (ExprPtr form = parse(tokens)) forms.push_back(std::move(form));
    if (forms.empty()) std::abort();
  });
  double ratio = translate / read;
  std::printf(
      "%-10s %8zu bytes  translate %9.2f ms  tokenize+parse %9.2f ms  ratio %5.2f  warnings %zu  (sketch %zu bytes, "
      "%zu of them for the script)\n",
      w.name, w.text.size(), translate, read, ratio, first.warnings.size(), sketchSize, written);
  if (!first.warnings.empty()) std::printf("%-10s first warning: %s\n", w.name, first.warnings.front().c_str());
  const bool whole = written >= w.text.size();
  if (!whole) std::printf("%-10s the sketch holds less C than the script has bytes\n", w.name);
  return ratio <= kMaxRatio && first.warnings.empty() && whole;
}

}  // namespace

int main() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kesh-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return 2;
  std::filesystem::path dir = tmpl;
  const Workload workloads[] = {{"forms", manyFormsScript()}, {"nesting", deepScript()}};
  const std::optional<size_t> emptySketch = emptySketchSize(dir);
  std::string failed = emptySketch ? "" : "the empty script";
  for (const Workload& w : workloads) {
    if (emptySketch && !compare(w, dir, *emptySketch)) failed += std::string(failed.empty() ? "" : ", ") + w.name;
  }
  std::filesystem::remove_all(dir);
  if (failed.empty()) {
    std::printf("bound: ratio <= %.1f, no warning -> met\n", kMaxRatio);
    return 0;
  }
  std::printf("bound: ratio <= %.1f, no warning -> NOT MET by %s\n", kMaxRatio, failed.c_str());
  return 1;
}
