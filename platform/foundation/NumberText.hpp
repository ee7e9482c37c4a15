#pragma once
// Shortest decimal texts that read back as the same value, with at least one digit after the
// decimal point for whole numbers ("1.0", "-2.5", "1e+20"). Used by JSON and descriptions.
#include <string>

namespace pemlark {

std::string shortestText(double value);
std::string shortestText(float value);

}  // namespace pemlark
