/*
 * Bends a unit square by a grid of movable control points, measures the bounds of the result, and
 * maps a warped position back into the square. A 4 × 4 grid is blended with cubic weights; hittest
 * has no inverse formula and searches a mesh of points produced by warp, so both agree on shape
 * and depth. Depth edits compare floats exactly and shrink all depths by one factor, which keeps
 * their order. The vectors may be shorter than width × height, so an index is checked against the
 * vector it enters.
 */
#include "engine/render/WarpTransformOffsets.hpp"

#include "engine/foundation/Rect.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>

namespace pemlark {

namespace {
// moveToFrontIfDefaultOffset recognises a point already at the front by equality with this value,
// so the front depth must be assigned from the constant, not recomputed.
constexpr float FRONT_Z = -0.2f;
constexpr float PUSH_BACK = 0.9f;
// The hit test walks the warped square as 10 × 10 cells, two triangles each.
constexpr int HIT_CELLS = 10;

// Cubic Bernstein weights, which sum to 1: t = 0 gives 1, 0, 0, 0 and t = 0.5 gives 0.125, 0.375,
// 0.375, 0.125.
void bernstein(float t, float out[4]) {
    const float s = 1 - t;
    out[0] = s * s * s;
    out[1] = 3 * s * s * t;
    out[2] = 3 * s * t * t;
    out[3] = t * t * t;
}

// Inside or on an edge: the three edge turns are not of both signs.
bool inTriangle(Float2 q, Float2 a, Float2 b, Float2 c) {
    // A fold can mirror a triangle, so both windings have to pass.
    const float d1 = cross(b - a, q - a), d2 = cross(c - b, q - b), d3 = cross(a - c, q - c);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}
}  // namespace

WarpTransformOffsets WarpTransformOffsets::identityGrid(int64_t width, int64_t height) {
    // A size of zero or less gives empty vectors, and indexOf then rejects every coordinate.
    const size_t n = static_cast<size_t>(std::max<int64_t>(width, 0) * std::max<int64_t>(height, 0));
    return {std::vector<Float2>(n), std::vector<float>(n, 0.0f), std::vector<bool>(n, false), width, height};
}

bool WarpTransformOffsets::isPatch() const {
    // zOffsets is not checked here; warp counts a missing depth as 0.
    return width == PATCH_SIZE && height == PATCH_SIZE && offsets.size() == PATCH_SIZE * PATCH_SIZE;
}

bool WarpTransformOffsets::isIdentity() const {
    return std::all_of(offsets.begin(), offsets.end(), [](Float2 o) { return o == Float2{0, 0}; });
}

bool WarpTransformOffsets::hasUniformZOffsets() const {
    return std::all_of(zOffsets.begin(), zOffsets.end(), [](float z) { return z == 0; });
}

std::optional<size_t> WarpTransformOffsets::indexOf(int64_t x, int64_t y) const {
    // Tests the grid only, so callers still compare the index with the vector they read. In a grid
    // 4 wide, (3, 1) is 3 + 1 · 4 = 7.
    if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
    return static_cast<size_t>(x + y * width);
}

Float2& WarpTransformOffsets::at(int64_t x, int64_t y) {
    const auto n = indexOf(x, y);
    precondition(n && *n < offsets.size(), "WarpTransformOffsets::at: control point outside the grid");
    return offsets[*n];
}

Float2 WarpTransformOffsets::at(int64_t x, int64_t y) const {
    const auto n = indexOf(x, y);
    precondition(n && *n < offsets.size(), "WarpTransformOffsets::at: control point outside the grid");
    return offsets[*n];
}

Float3 WarpTransformOffsets::warp(Float2 point) const {
    if (!isPatch()) return {point.x, point.y, 0.5f};
    float bu[4], bv[4];
    bernstein(point.x, bu);
    bernstein(point.y, bv);
    Float2 xy{0, 0};
    float z = 0.5f;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            const size_t n = static_cast<size_t>(i + j * PATCH_SIZE);
            const float w = bu[i] * bv[j];
            // The weights sum to 1, so adding the point to each offset returns the point itself
            // plus the blended offsets. At (0.5, 0.5) an offset of 0.1 on control point (1, 1) has
            // weight 0.375 · 0.375 and moves the result by about 0.014.
            xy += (offsets[n] + point) * w;
            if (n < zOffsets.size()) z += w * zOffsets[n];
        }
    }
    return {xy.x, xy.y, z};
}

Rect WarpTransformOffsets::getTransformedBounds(const Rect& r) const {
    std::vector<Float2> points;
    points.reserve(offsets.size());
    // A single column or row has no spacing; step 0 avoids dividing by zero and rests its points
    // at 0.
    const float sx = width > 1 ? 1.0f / static_cast<float>(width - 1) : 0.0f;
    const float sy = height > 1 ? 1.0f / static_cast<float>(height - 1) : 0.0f;
    if (width > 0 && height > 0) {
        const size_t count = std::min(offsets.size(), static_cast<size_t>(width) * static_cast<size_t>(height));
        for (size_t n = 0; n < count; ++n) {
            // In a 4 × 4 grid n = 7 is x = 3, y = 1, resting at (1, 1/3); with no offset, a rect
            // at (100, 50) sized 300 × 150 places it at (400, 100).
            const int64_t x = static_cast<int64_t>(n) % width, y = static_cast<int64_t>(n) / width;
            const Float2 rest{static_cast<float>(x) * sx, static_cast<float>(y) * sy};
            points.push_back((rest + offsets[n]) * r.size + r.origin);
        }
    }
    // No control point: nothing moves the content.
    if (points.empty()) return r;
    return Rect::aabbOf(points);
}

std::optional<Float2> WarpTransformOffsets::hittest(Float2 q) const {
    std::optional<Float2> best;
    float bestDepth = 0;
    constexpr float CELL = 1.0f / HIT_CELLS;
    for (int i = 0; i < HIT_CELLS; ++i) {
        for (int j = 0; j < HIT_CELLS; ++j) {
            const Float2 unit[4] = {{CELL * i, CELL * j}, {CELL * (i + 1), CELL * j},
                                    {CELL * i, CELL * (j + 1)}, {CELL * (i + 1), CELL * (j + 1)}};
            Float3 warped[4];
            for (int k = 0; k < 4; ++k) warped[k] = warp(unit[k]);
            const auto xy = [&](int k) { return Float2{warped[k].x, warped[k].y}; };
            int tri[3];
            // The corners run 0, 1 on one side and 2, 3 on the opposite one, so the two triangles
            // share the diagonal from 1 to 2.
            if (inTriangle(q, xy(0), xy(1), xy(2))) {
                tri[0] = 0; tri[1] = 1; tri[2] = 2;
            } else if (inTriangle(q, xy(1), xy(2), xy(3))) {
                tri[0] = 1; tri[1] = 2; tri[2] = 3;
            } else {
                continue;
            }
            const Float2 v1 = xy(tri[0]), v2 = xy(tri[1]), v3 = xy(tri[2]);
            const float den = cross(v2 - v1, v3 - v1);
            float w1 = 0, w2 = 0, w3 = 0;
            if (den != 0) {
                // Barycentric weights: q at v2 gives w2 = 1 and the others 0. Applied to the
                // unmoved corners below, they carry q back into the unit square.
                w2 = cross(q - v1, v3 - v1) / den;
                w3 = cross(v2 - v1, q - v1) / den;
                w1 = 1 - w2 - w3;
            }
            const float depth = w1 * warped[tri[0]].z + w2 * warped[tri[1]].z + w3 * warped[tri[2]].z;
            // Strictly nearer, so at equal depth, as on an edge shared by two cells, the first
            // cell found stays.
            if (!best || depth < bestDepth) {
                best = unit[tri[0]] * w1 + unit[tri[1]] * w2 + unit[tri[2]] * w3;
                bestDepth = depth;
            }
        }
    }
    return best;
}

void WarpTransformOffsets::scaleZOffsets(float factor) {
    for (float& z : zOffsets) z *= factor;
}

void WarpTransformOffsets::moveToFrontIfDefaultOffset(int64_t x, int64_t y) {
    const auto n = indexOf(x, y);
    if (!n || *n >= zOffsets.size()) return;
    if (*n < hasCustomZOffset.size() && hasCustomZOffset[*n]) return;
    for (size_t k = 0; k < zOffsets.size(); ++k) {
        // Shrinking before the assignment keeps the earlier order: moving A, B, then C to the
        // front leaves them at about −0.162, −0.18 and −0.2. Custom depths shrink too.
        if (k != *n && zOffsets[k] == FRONT_Z) {
            scaleZOffsets(PUSH_BACK);
            break;
        }
    }
    zOffsets[*n] = FRONT_Z;
}

void WarpTransformOffsets::setCustomZOffset(int64_t x, int64_t y, float offset) {
    const auto n = indexOf(x, y);
    if (!n || *n >= zOffsets.size()) return;
    // The point's own old depth does not count as taken. Setting 0.3 while another point has 0.3
    // first moves that one to 0.27.
    bool taken = offset == 0;
    for (size_t k = 0; k < zOffsets.size() && !taken; ++k) taken = k != *n && zOffsets[k] == offset;
    if (taken) scaleZOffsets(PUSH_BACK);
    zOffsets[*n] = offset;
    // The marks may be fewer than the depths; the added ones start as not custom.
    if (hasCustomZOffset.size() < zOffsets.size()) hasCustomZOffset.resize(zOffsets.size(), false);
    hasCustomZOffset[*n] = true;
}

void WarpTransformOffsets::resetZOffsets() {
    // Since the marks stay, moveToFrontIfDefaultOffset still skips points that were set
    // explicitly.
    std::fill(zOffsets.begin(), zOffsets.end(), 0.0f);
}

}  // namespace pemlark
