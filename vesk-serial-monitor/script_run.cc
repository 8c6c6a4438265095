// Script runs: every program text the orchestrator runs enters here.
#include "script_run.h"

#include "ansi.h"
#include "console.h"
#include "eval.h"
#include "file_read.h"
#include "interpreter_texts.h"
#include "reader.h"
#include "script_text.h"
#include "state.h"

Value runLISP(std::string_view script) {
  std::string wrapped = "(DO " + prepareScriptText(script) + ")";
  Tokens tokens = tokenize(wrapped);
  // One parse: tokens after the DO list closes (a surplus ")") are dropped.
  ExprPtr program = parse(tokens);
  // The run holds the global scope: every call scope of the run lies below it.
  std::shared_ptr<Env> global = globalEnv;
  if (!program || !global) return {};
  return eval(*program, *global);
}

void executeFile(const std::string& filename) {
  cPrintf("%s\n%s%s\n", colour(201), fmt::sprintf(texts::kParseStart, filename), kReset);
  std::optional<std::string> text = readWholeFile(filename);
  if (!text) {
    cPrintf("%s%s%s\n", colour(196), texts::kFileDenied, kReset);
    return;
  }
  runLISP(*text);
  cPrintf("%s\n%s\n%s\n", colour(201), texts::kRunComplete, kReset);
}
