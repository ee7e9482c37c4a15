#pragma once
// Random premultiplied a8r8g8b8 pixels for the compositing tests, with a few fully transparent
// (every 17th) and fully opaque (every 13th) ones.
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace pemlark::test {

inline std::vector<uint32_t> randomPremultiplied(std::mt19937& random, size_t n) {
    std::vector<uint32_t> pixels(n);
    for (size_t i = 0; i < n; ++i) {
        uint32_t a = random() % 256;
        if (i % 17 == 0) a = 0;
        if (i % 13 == 0) a = 255;
        const uint32_t r = a ? random() % (a + 1) : 0, g = a ? random() % (a + 1) : 0, b = a ? random() % (a + 1) : 0;
        pixels[i] = a << 24 | r << 16 | g << 8 | b;
    }
    return pixels;
}

}  // namespace pemlark::test
