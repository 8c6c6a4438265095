// The fixed runtime helper block that every generated sketch carries.
#pragma once

#include <string_view>

/// The helper block's text, inserted whole into each sketch.
std::string_view runtimeHelperBlock();
