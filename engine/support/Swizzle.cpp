/*
 * Rearranges the bytes of pixels in place, for red and blue swaps and for turning a grey value
 * into alpha. Packed pixels are loaded as 32-bit words, changed with masks and shifts, and stored
 * back; pixels at another stride are handled byte by byte.
 */
#include "engine/support/Swizzle.hpp"

#include <bit>
#include <cstring>

namespace pemlark {
namespace {

static_assert(std::endian::native == std::endian::little, "pixel words assume little-endian byte order");

// Packed pixels as words: byte 0 is the low byte. memcpy keeps the access alias-safe and
// unaligned-safe; the loops vectorise.
inline uint32_t load(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// 0x44332211 becomes 0x44112233: bytes 1 and 3 stay, bytes 0 and 2 trade places.
inline uint32_t swapRB(uint32_t v) { return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16); }
// 0x44332211 becomes 0x11332211.
inline uint32_t greyIntoAlpha(uint32_t v) { return (v & 0x00FFFFFFu) | (v << 24); }

}  // namespace

extern "C" {

void swizzleRB(uint8_t* pixels, int32_t count, int32_t stride) {
    if (count <= 0 || !pixels) return;
    if (stride == 4) {
        for (int32_t i = 0; i < count; ++i) {
            // The offset is computed in 64 bits, as 4 * i passes the int32_t range from pixel
            // 536870912 on.
            uint8_t* p = pixels + 4 * static_cast<int64_t>(i);
            store(p, swapRB(load(p)));
        }
        return;
    }
    // Touches only bytes 0 and 2, and a negative stride walks backwards from pixels.
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + static_cast<int64_t>(i) * stride;
        const uint8_t r = p[0];
        p[0] = p[2];
        p[2] = r;
    }
}

void greyToAlpha(uint8_t* pixels, int32_t count) {
    if (count <= 0 || !pixels) return;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + 4 * static_cast<int64_t>(i);
        store(p, greyIntoAlpha(load(p)));
    }
}

}  // extern "C"

}  // namespace pemlark
