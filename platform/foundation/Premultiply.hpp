#pragma once
// Straight four-channel pixels (alpha last) premultiplied in place.
#include <cstddef>
#include <cstdint>
#include <span>

namespace pemlark {

// Each colour channel v becomes (v * a + 127) / 255, computed without a division: the shift form
// is exact for every v and a in 0...255.
inline void premultiplyInPlace(std::span<std::byte> pixels) {
    auto* p = reinterpret_cast<uint8_t*>(pixels.data());
    const size_t n = pixels.size() / 4;
    for (size_t i = 0; i < n; ++i, p += 4) {
        const unsigned a = p[3];
        if (a == 255)
            continue;
        for (size_t c = 0; c < 3; ++c) {
            const unsigned t = unsigned(p[c]) * a + 128;
            p[c] = uint8_t((t + (t >> 8)) >> 8);
        }
    }
}

}  // namespace pemlark
