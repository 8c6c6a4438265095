// Reader throughput: text preparation, tokenize and parse of a typical script
// repeated to a few hundred kilobytes. Every script run reads its text again.
#include <benchmark/benchmark.h>

#include <string>

#include "reader.h"
#include "script_text.h"

namespace {

std::string sampleScript(size_t copies) {
  const std::string unit =
      "; blink and read\n"
      "(DEFUN blink (pin n) (FOR i 1 n (WRITE D pin 1) (DELAY 100) (WRITE D pin 0)))\n"
      "(SET level (READ A 0))\n"
      "(IF (> level 512) (LOG \"bright (very)\" level) (blink 13 3)) # note\n";
  std::string text;
  for (size_t i = 0; i < copies; ++i) text += unit;
  return text;
}

void BM_PrepareTokenizeParse(benchmark::State& state) {
  const std::string script = sampleScript(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // As a script run reads it: wrapped, with the faults the reader passes over.
    bool quoteOpenAtEnd = false;
    Tokens tokens = tokenize("(DO " + prepareScriptText(script) + ")", &quoteOpenAtEnd);
    ReadFaults faults;
    ExprPtr tree = parseWrapped(tokens, faults);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script.size()));
}
BENCHMARK(BM_PrepareTokenizeParse)->Arg(10)->Arg(1000);

}  // namespace
