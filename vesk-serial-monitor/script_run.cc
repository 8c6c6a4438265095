// Script runs. (Placeholder until the evaluator lands.)
#include "script_run.h"

Value runLISP(std::string_view) { return {}; }
void executeFile(const std::string&) {}
