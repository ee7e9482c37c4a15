/*
 * Checks how a 4 × 4 grid of control points, each with an offset and a depth, warps the unit
 * square. The tests start from identityGrid, change offsets or depths and compare warp, bounds and
 * hit tests with results worked out by hand. foldedPatch gives a surface that covers some points
 * twice, where depth decides the hit. The depth editing test is one sequence, each step building
 * on the state left by the last.
 */
#include "engine/render/WarpTransformOffsets.hpp"

#include "engine/foundation/Rect.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

// A patch whose columns fold: x(u) = 3u(1 − u), so x = 0.5625 is covered at u = 0.25 and 0.75.
// `nearColumn` (0 or 3) is brought forward in depth.
WarpTransformOffsets foldedPatch(int nearColumn) {
    WarpTransformOffsets w = WarpTransformOffsets::identityGrid(4, 4);
    const float folded[4] = {0, 1, 1, 0};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // An offset is the wanted position less the regular one at x / 3: column 1 gets 1 −
            // 1/3 = 2/3, column 3 gets 0 − 1 = −1. The cubic Bézier sum is then 3u(1 − u)² + 3u²(1
            // − u) = 3u(1 − u).
            w.at(x, y) = {folded[x] - static_cast<float>(x) / 3.0f, 0};
            if (x == nearColumn) w.zOffsets[static_cast<size_t>(x + 4 * y)] = -0.5f;
        }
    }
    return w;
}

TEST(WarpTransformOffsets, IdentityPatch) {
    const WarpTransformOffsets w = WarpTransformOffsets::identityGrid(4, 4);
    EXPECT_TRUE(w.isIdentity());
    EXPECT_TRUE(w.hasUniformZOffsets());
    for (Float2 p : {Float2{0, 0}, Float2{0.25f, 0.75f}, Float2{1, 1}}) {
        const Float3 r = w.warp(p);
        EXPECT_NEAR(r.x, p.x, 1e-6f);
        EXPECT_NEAR(r.y, p.y, 1e-6f);
        EXPECT_EQ(r.z, 0.5f);
    }
}

TEST(WarpTransformOffsets, UniformOffsetTranslates) {
    WarpTransformOffsets w = WarpTransformOffsets::identityGrid(4, 4);
    // Bézier weights add up to 1, so a shared offset moves points by exactly that much: 0.3 + 0.25
    // = 0.55. For bounds it is a fraction of the rectangle: 0.25 × 100 = 25 and −0.5 × 10 = −5.
    for (auto& o : w.offsets) o = {0.25f, -0.5f};
    const Float3 r = w.warp({0.3f, 0.7f});
    EXPECT_NEAR(r.x, 0.55f, 1e-5f);
    EXPECT_NEAR(r.y, 0.2f, 1e-5f);
    const Rect bounds = w.getTransformedBounds({0, 0, 100, 10});
    EXPECT_NEAR(bounds.origin.x, 25, 1e-3f);
    EXPECT_NEAR(bounds.origin.y, -5, 1e-3f);
    EXPECT_NEAR(bounds.size.x, 100, 1e-3f);
}

TEST(WarpTransformOffsets, CornerPointsAreInterpolated) {
    WarpTransformOffsets w = WarpTransformOffsets::identityGrid(4, 4);
    w.at(3, 3) = {0.5f, 0.25f};
    const Float3 corner = w.warp({1, 1});
    EXPECT_NEAR(corner.x, 1.5f, 1e-6f);
    EXPECT_NEAR(corner.y, 1.25f, 1e-6f);
    const Rect bounds = w.getTransformedBounds({0, 0, 1, 1});
    EXPECT_NEAR(bounds.size.x, 1.5f, 1e-6f);
    EXPECT_NEAR(bounds.size.y, 1.25f, 1e-6f);
}

// Documents can hold any sizes: only existing control points are read, and what is not a patch
// warps nothing.
TEST(WarpTransformOffsets, DamagedGridsReadOnlyExistingPoints) {
    struct Case { const char* label; WarpTransformOffsets warp; };
    WarpTransformOffsets shortOffsets = WarpTransformOffsets::identityGrid(4, 4);
    shortOffsets.offsets.resize(3, {0.5f, 0.5f});
    WarpTransformOffsets shortDepth = WarpTransformOffsets::identityGrid(4, 4);
    shortDepth.zOffsets.resize(2);
    shortDepth.hasCustomZOffset.clear();
    WarpTransformOffsets threeByThree = WarpTransformOffsets::identityGrid(3, 3);
    for (auto& o : threeByThree.offsets) o = {0.5f, 0};
    const Case cases[] = {
        {"offsets shorter than the grid", shortOffsets},
        {"depths shorter than the grid", shortDepth},
        {"3 x 3 grid", threeByThree},
        {"huge claimed size, no points", {{}, {}, {}, 1 << 30, 1 << 30}},
        {"negative size", {{}, {}, {}, -4, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WarpTransformOffsets w = c.warp;
        const Float3 r = w.warp({0.5f, 0.5f});
        if (!w.isPatch()) {
            EXPECT_EQ(r.x, 0.5f);
            EXPECT_EQ(r.y, 0.5f);
        }
        (void)w.getTransformedBounds({0, 0, 10, 10});
        (void)w.hittest({0.5f, 0.5f});
        // Point (3, 3) belongs to a full 4 × 4 grid but lies past the end of the shortened arrays.
        // Nothing is compared here; the calls only have to return.
        w.moveToFrontIfDefaultOffset(3, 3);
        w.setCustomZOffset(3, 3, -0.3f);
        w.moveToFrontIfDefaultOffset(-1, 0);
        w.setCustomZOffset(0, -1, 1);
    }
    const WarpTransformOffsets empty{{}, {}, {}, 0, 0};
    EXPECT_EQ(empty.getTransformedBounds({1, 2, 3, 4}), Rect(1, 2, 3, 4));
}

TEST(WarpTransformOffsetsDeathTest, AccessOutsideTheGrid) {
    WarpTransformOffsets w = WarpTransformOffsets::identityGrid(4, 4);
    // Index 4 + 4 · 0 = 4 would still fall within the sixteen points, so the check must look at x
    // itself, not just at the array's length.
    EXPECT_DEATH(w.at(4, 0), "outside the grid");
}

TEST(WarpTransformOffsets, HitTestOfIdentity) {
    const WarpTransformOffsets w = WarpTransformOffsets::identityGrid(4, 4);
    for (Float2 p : {Float2{0.5f, 0.5f}, Float2{0.13f, 0.87f}, Float2{0, 0}, Float2{1, 1}}) {
        const auto hit = w.hittest(p);
        ASSERT_TRUE(hit);
        EXPECT_NEAR(hit->x, p.x, 1e-5f);
        EXPECT_NEAR(hit->y, p.y, 1e-5f);
    }
    EXPECT_FALSE(w.hittest({1.2f, 0.5f}));
    EXPECT_FALSE(w.hittest({0.5f, -0.01f}));
}

TEST(WarpTransformOffsets, HitTestPrefersTheNearerFold) {
    // Both u = 0.25 and u = 0.75 reach this point. Smaller depths are nearer, and column 3 weighs
    // u³, about 0.42 at 0.75 against 0.016 at 0.25, so lowering it brings the right branch
    // forward.
    const Float2 q{0.5625f, 0.5f};
    const auto nearRight = foldedPatch(3).hittest(q);
    ASSERT_TRUE(nearRight);
    EXPECT_NEAR(nearRight->x, 0.75f, 0.03f);
    const auto nearLeft = foldedPatch(0).hittest(q);
    ASSERT_TRUE(nearLeft);
    EXPECT_NEAR(nearLeft->x, 0.25f, 0.03f);
    EXPECT_NEAR(nearLeft->y, 0.5f, 1e-4f);
}

TEST(WarpTransformOffsets, DepthEditing) {
    WarpTransformOffsets w = WarpTransformOffsets::identityGrid(4, 4);
    // Point (1, 1) is stored at 1 + 4 · 1 = 5. Moving to the front leaves it unmarked as custom,
    // so a later move can push it back.
    w.moveToFrontIfDefaultOffset(1, 1);
    EXPECT_EQ(w.zOffsets[5], -0.2f);
    EXPECT_FALSE(w.hasCustomZOffset[5]);

    w.moveToFrontIfDefaultOffset(2, 1);
    EXPECT_FLOAT_EQ(w.zOffsets[5], -0.18f) << "the earlier front point is pushed back";
    EXPECT_EQ(w.zOffsets[6], -0.2f);

    w.setCustomZOffset(0, 0, -0.2f);
    EXPECT_FLOAT_EQ(w.zOffsets[6], -0.18f) << "a depth another point has pushes the others back";
    EXPECT_EQ(w.zOffsets[0], -0.2f);
    EXPECT_TRUE(w.hasCustomZOffset[0]);

    const float before = w.zOffsets[0];
    w.moveToFrontIfDefaultOffset(0, 0);
    EXPECT_EQ(w.zOffsets[0], before) << "a custom depth is kept";

    // Unchecked, (4, 0) would land on index 4, which is point (0, 1), and (0, 4) on index 16, one
    // past the end.
    w.setCustomZOffset(4, 0, -1);
    w.moveToFrontIfDefaultOffset(0, 4);
    EXPECT_EQ(w.zOffsets.size(), 16u);

    // The reset evens out the depths but keeps the custom marks.
    w.resetZOffsets();
    EXPECT_TRUE(w.hasUniformZOffsets());
    EXPECT_TRUE(w.hasCustomZOffset[0]);
}

}  // namespace
}  // namespace pemlark
