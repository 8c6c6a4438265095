// TranspileToC: load, declare, emit.
#include "transpile.h"

#include "script_loader.h"
#include "sketch_assembly.h"
#include "transpiler.h"

// On a load error the sketch stays empty, while the loader's warnings and its error are returned
// unchanged.
TranspileResult TranspileToC(const std::string& scriptPath, bool strict) {
  LoadedScript loaded = loadScript(scriptPath, {});
  if (loaded.error) return {"", std::move(loaded.warnings), std::move(loaded.error)};
  transpiler t = newTranspiler(strict);
  // The loader's warnings go in first, so the final list keeps the order in which they were
  // raised.
  t.warnings = std::move(loaded.warnings);
  t.scanForms(loaded.forms);
  std::string sketch = assembleSketch(t, loaded.forms, scriptPath);
  // Runs after assembly because it counts names as read and called, which only the emitters
  // record.
  t.warnSharedNames();
  return {std::move(sketch), std::move(t.warnings), std::nullopt};
}
