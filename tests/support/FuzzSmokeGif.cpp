// The GIF encoder's fuzz entry, compiled into the test binary under its own name.
#define LLVMFuzzerTestOneInput gifEncoderFuzzOneInput
#include "fuzz/GifEncoderFuzz.cpp"
