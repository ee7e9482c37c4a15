// The SVG parser's fuzz entry, compiled into the test binary under its own name.
#define LLVMFuzzerTestOneInput svgParserFuzzOneInput
#include "fuzz/SvgParserFuzz.cpp"
