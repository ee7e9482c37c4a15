#pragma once
// The grid warp of content inside its unit square: control point (x, y) rests at
// (x / (width − 1), y / (height − 1)) and is moved by its offset; a 4 × 4 grid is one bicubic
// Bézier patch. Depth offsets order folds: smaller is nearer the viewer.
//
// Stored warps come from documents, so nothing here trusts the sizes: only existing control
// points are read, and a grid that is not a complete 4 × 4 patch warps nothing.
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/foundation/SimdWide.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace pemlark {

struct WarpTransformOffsets {
    std::vector<Float2> offsets;        // row by row: point (x, y) at x + y·width
    std::vector<float> zOffsets;        // per point; 0 = none
    std::vector<bool> hasCustomZOffset; // per point: its depth was set explicitly
    int64_t width = 0;
    int64_t height = 0;

    static constexpr int64_t PATCH_SIZE = 4;

    bool operator==(const WarpTransformOffsets&) const = default;

    // An identity grid of width × height points.
    static WarpTransformOffsets identityGrid(int64_t width, int64_t height);

    // A complete 4 × 4 patch: the grid the warp evaluates and the composite accepts.
    [[nodiscard]] bool isPatch() const;
    [[nodiscard]] bool isIdentity() const;
    [[nodiscard]] bool hasUniformZOffsets() const;

    // The offset of point (x, y); a point outside `offsets` is a broken invariant.
    Float2& at(int64_t x, int64_t y);
    [[nodiscard]] Float2 at(int64_t x, int64_t y) const;

    // (u, v) warped, with its depth: (u, v) plus the Bézier blend of the offsets, and
    // z = 0.5 plus the blend of the depth offsets. A grid that is not a patch returns (u, v, 0.5).
    [[nodiscard]] Float3 warp(Float2 point) const;
    // The bounds of every control point placed in r (the patch lies inside their hull); r
    // itself for a grid without points.
    [[nodiscard]] Rect getTransformedBounds(const Rect& r) const;
    // The unit position whose warped image is `point`, the nearest fold winning; nothing when no
    // part of the warped square covers it.
    [[nodiscard]] std::optional<Float2> hittest(Float2 pointInUnitWarpSpace) const;

    // Brings a point without a custom depth to the front (−0.2), pushing the others back by 0.9
    // once when another point is already there.
    void moveToFrontIfDefaultOffset(int64_t x, int64_t y);
    // Sets a point's depth and marks it custom; 0, or a depth another point already has, first
    // pushes every depth back by 0.9.
    void setCustomZOffset(int64_t x, int64_t y, float offset);
    // Every depth becomes 0; the custom marks stay.
    void resetZOffsets();

private:
    [[nodiscard]] std::optional<size_t> indexOf(int64_t x, int64_t y) const;
    void scaleZOffsets(float factor);
};

}  // namespace pemlark
