#pragma once
// Palette files as other writers make them, for the tests and benchmarks: the hostile ones that
// claim more than any palette has (a capacity of 10^18, a million colours, a gradient of a million
// stops) and ones of a given size, as compact JSON text.
#include <cstddef>
#include <cstdint>
#include <string>

namespace pemlark::test {

// One solid colour in a palette of the capacity: 161 bytes for 10^18.
std::string paletteOfCapacity(int64_t capacity);
// count solid colours in a palette of capacity 30, each a little different: 56 MB for a million.
std::string paletteOfColours(size_t count);
// One gradient of count stops, evenly spaced, red rising and blue falling along it, in a palette of
// capacity 30: 61 MB for a million.
std::string paletteOfOneGradient(size_t stops);

}  // namespace pemlark::test
