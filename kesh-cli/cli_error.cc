// (kept so the command library always has a translation unit)
#include "cli_error.h"
