#pragma once
// Conditions the engine survives are reported as plain lines on the standard output.
#include <string_view>

namespace pemlark {

// Writes the text and a newline, then flushes.
void printLine(std::string_view text);

}  // namespace pemlark
