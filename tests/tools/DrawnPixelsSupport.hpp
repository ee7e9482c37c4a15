#pragma once
// What the overlay tests of the tools read of a frame the clip draws: the pixels of the red test
// squares, and the drawn pixels that lie outside an overlay's quadrilateral.
#include "engine/foundation/Int2.hpp"
#include "engine/foundation/Simd.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

namespace pemlark::test {

// Which pixels of a frame (world units, one BGRA word each) show the test squares' red more than
// the white paper under them.
struct DrawnPixels {
    Int2 size;
    std::vector<bool> on;

    DrawnPixels(Int2 frameSize, const std::vector<uint32_t>& frame) : size(frameSize) {
        // Red in the third byte, green in the second.
        for (const uint32_t p : frame) on.push_back(((p >> 16) & 0xff) >= 128 && ((p >> 8) & 0xff) < 128);
    }
    [[nodiscard]] bool at(Float2 p) const {
        const auto x = int64_t(std::floor(p.x)), y = int64_t(std::floor(p.y));
        return x >= 0 && y >= 0 && x < size.x && y < size.y && on[size_t(y * size.x + x)];
    }
    // Whether the pixel of the point or one of its eight neighbours is covered.
    [[nodiscard]] bool near(Float2 p) const {
        for (float dy = -1; dy <= 1; ++dy)
            for (float dx = -1; dx <= 1; ++dx)
                if (at(p + Float2{dx, dy})) return true;
        return false;
    }
    [[nodiscard]] std::vector<Float2> centres() const {
        std::vector<Float2> out;
        for (int64_t y = 0; y < size.y; ++y)
            for (int64_t x = 0; x < size.x; ++x)
                if (on[size_t(y * size.x + x)]) out.push_back({float(x) + 0.5f, float(y) + 0.5f});
        return out;
    }
};

// How many of the points lie more than `give` outside the quadrilateral of the four corners (in
// order round it, either way).
inline int64_t pointsOutside(const std::vector<Float2>& points, const std::vector<Float2>& corners, float give) {
    const float turning = cross(corners[1] - corners[0], corners[3] - corners[0]) > 0 ? 1.0f : -1.0f;
    int64_t outside = 0;
    for (const Float2 p : points)
        for (size_t k = 0; k < 4; ++k) {
            const Float2 a = corners[k], b = corners[(k + 1) % 4];
            if (turning * cross(b - a, p - a) / length(b - a) < -give) {
                ++outside;
                break;
            }
        }
    return outside;
}

}  // namespace pemlark::test
