// Translation cost against the cost of merely reading the same text: a script
// of many forms and one deeply nested script are translated into sketches and,
// separately, only tokenized and parsed. Prints each ratio; exits 1 when one
// exceeds the bound that keeps translation a linear single pass, or when a
// workload is not translated at all (it then has no ratio to check).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "reader.h"
#include "script_text.h"
#include "transpile.h"

namespace {

constexpr double kMaxRatio = 5.0;
constexpr int kRepetitions = 5;
/// Enough forms to time, and few enough that the script stays well under the
/// largest script a translation reads (about four fifths of it).
constexpr size_t kManyForms = 20000;
constexpr size_t kDeepLevels = 10000;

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

/// One top-level form nested kDeepLevels deep through statements and expressions.
std::string deepScript() {
  std::string text;
  for (size_t i = 0; i < kDeepLevels / 2; ++i) text += "(IF 1 ";
  for (size_t i = 0; i < kDeepLevels / 2; ++i) text += "(+ 1 ";
  text += "1";
  text.append(kDeepLevels, ')');
  return text + "\n";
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

/// Times both paths over text and prints the ratio; false when it is too high
/// or when the translation refuses the script.
bool compare(const char* name, const std::string& text, const std::filesystem::path& dir) {
  std::filesystem::path script = dir / (std::string(name) + ".kesh");
  std::ofstream(script) << text;
  TranspileResult first = TranspileToC(script.string(), false);
  if (first.error || first.sketch.empty()) {
    std::printf("%-10s %8zu bytes  translated nothing: %s\n", name, text.size(),
                first.error ? first.error->c_str() : "empty sketch");
    return false;
  }
  const size_t sketchSize = first.sketch.size();
  double translate = bestMillis([&] { TranspileToC(script.string(), false); });
  double read = bestMillis([&] {
    // The script's forms are all kept, as any reader of a whole script keeps them.
    Tokens tokens = tokenize(prepareScriptText(text));
    std::vector<ExprPtr> forms;
    while (ExprPtr form = parse(tokens)) forms.push_back(std::move(form));
    if (forms.empty()) std::abort();
  });
  double ratio = translate / read;
  std::printf("%-10s %8zu bytes  translate %9.2f ms  tokenize+parse %9.2f ms  ratio %5.2f  (sketch %zu bytes)\n", name,
              text.size(), translate, read, ratio, sketchSize);
  return ratio <= kMaxRatio;
}

}  // namespace

int main() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kesh-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return 2;
  std::filesystem::path dir = tmpl;
  const struct {
    const char* name;
    std::string text;
  } workloads[] = {{"forms", manyFormsScript()}, {"nesting", deepScript()}};
  std::string failed;
  for (const auto& w : workloads) {
    if (!compare(w.name, w.text, dir)) failed += std::string(failed.empty() ? "" : ", ") + w.name;
  }
  std::filesystem::remove_all(dir);
  if (failed.empty()) {
    std::printf("bound: ratio <= %.1f -> met\n", kMaxRatio);
    return 0;
  }
  std::printf("bound: ratio <= %.1f -> NOT MET by %s\n", kMaxRatio, failed.c_str());
  return 1;
}
