// Script runs: every program text the orchestrator runs enters here.
#include "script_run.h"

#include <atomic>

#include "ansi.h"
#include "console.h"
#include "eval.h"
#include "file_read.h"
#include "interpreter_texts.h"
#include "reader.h"
#include "run_state.h"
#include "script_text.h"
#include "state.h"

namespace {

/// One red line for each kind of fault the reader passed over in a script.
void reportReadFaults(const ReadFaults& faults, bool quoteOpenAtEnd) {
  if (faults.strayCloses != 0)
    cPrintf("%s%s%s\n", colour(196), fmt::sprintf(texts::kStrayCloses, faults.strayCloses), kReset);
  // An open quote takes in the rest of the script, the lists around it too.
  if (quoteOpenAtEnd) {
    cPrintf("%s%s%s\n", colour(196), texts::kUnclosedString, kReset);
  } else if (faults.unclosedLists != 0) {
    cPrintf("%s%s%s\n", colour(196), fmt::sprintf(texts::kUnclosedLists, faults.unclosedLists), kReset);
  }
}

}  // namespace

Value runLISP(std::string_view script) {
  std::string wrapped = "(DO " + prepareScriptText(script) + ")";
  bool quoteOpenAtEnd = false;
  Tokens tokens = tokenize(wrapped, &quoteOpenAtEnd);
  // A surplus ")" is skipped, so the forms after it run as well.
  ReadFaults faults;
  ExprPtr program = parseWrapped(tokens, faults);
  reportReadFaults(faults, quoteOpenAtEnd);
  // The run holds the global scope: every call scope of the run lies below it.
  std::shared_ptr<Env> global = globalEnv;
  if (!program || !global) return {};
  RunScope run;
  return eval(*program, *global);
}

namespace {

/// Bytes of script text that file runs hold at this moment, over all threads.
std::atomic<size_t> scriptTextInUse{0};

/// Counts one file's text as in use for as long as it lives, if it fits.
class TextInUse {
 public:
  explicit TextInUse(size_t bytes) : bytes_(bytes) {
    if (scriptTextInUse.fetch_add(bytes_) + bytes_ > kMaxScriptTextInUse) {
      scriptTextInUse.fetch_sub(bytes_);
      bytes_ = 0;
      fits_ = false;
    }
  }
  ~TextInUse() { scriptTextInUse.fetch_sub(bytes_); }
  TextInUse(const TextInUse&) = delete;
  TextInUse& operator=(const TextInUse&) = delete;
  bool fits() const { return fits_; }

 private:
  size_t bytes_;
  bool fits_ = true;
};

std::string tooMuchInUse() { return fmt::sprintf(texts::kScriptTooMuchInUse, kMaxScriptTextInUse); }

/// executeFile's red line for a file that did not run: a refused file says
/// why, naming the bound; one that cannot be read at all is denied.
std::string refusalOf(ScriptFileFault fault) {
  switch (fault) {
    case ScriptFileFault::TooLarge:
      return fmt::sprintf(texts::kScriptTooLarge, kMaxScriptFileBytes);
    case ScriptFileFault::TooMuchTextInUse:
      return tooMuchInUse();
    case ScriptFileFault::CannotRead:
    case ScriptFileFault::NotRegularFile:
      break;
  }
  return texts::kFileDenied;
}

ScriptFileFault faultOf(FileReadFault fault) {
  switch (fault) {
    case FileReadFault::NotRegularFile:
      return ScriptFileFault::NotRegularFile;
    case FileReadFault::TooLarge:
      return ScriptFileFault::TooLarge;
    case FileReadFault::CannotRead:
      break;
  }
  return ScriptFileFault::CannotRead;
}

}  // namespace

std::optional<Value> runInlineText(std::string_view script) {
  TextInUse inUse(script.size());
  if (!inUse.fits()) {
    cPrintf("%s%s%s\n", colour(196), tooMuchInUse(), kReset);
    return std::nullopt;
  }
  return runLISP(script);
}

std::optional<ScriptFileFault> runScriptFile(const std::string& path) {
  FileReadFailure failure;
  std::optional<std::string> text = readWholeFile(path, &failure);
  if (!text) return faultOf(failure.fault);
  TextInUse inUse(text->size());
  if (!inUse.fits()) return ScriptFileFault::TooMuchTextInUse;
  runLISP(*text);
  return std::nullopt;
}

void executeFile(const std::string& filename) {
  cPrintf("%s\n%s%s\n", colour(201), fmt::sprintf(texts::kParseStart, filename), kReset);
  if (std::optional<ScriptFileFault> fault = runScriptFile(filename)) {
    cPrintf("%s%s%s\n", colour(196), refusalOf(*fault), kReset);
    return;
  }
  cPrintf("%s\n%s\n%s\n", colour(201), texts::kRunComplete, kReset);
}
