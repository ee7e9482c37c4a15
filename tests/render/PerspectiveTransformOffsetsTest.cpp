/*
 * Checks a quad stored as four corner offsets from the unit square, where zero offsets mean the
 * square itself. The early tests read and write those offsets through a grid of handles and by
 * index, then separate usable quads from degenerate ones. The later tests rest on that validity:
 * they map a quad through its homography, bound it inside a rect, move it by an affine transform
 * and tween between two quads. DISTINCT is the shared sample, and tests that write to it work on a
 * copy.
 */
#include "engine/render/PerspectiveTransformOffsets.hpp"

#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Rect.hpp"

#include <gtest/gtest.h>

#include <random>

namespace pemlark {
namespace {

void expectNear(Float2 actual, Float2 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// Four different offsets, so a handle that reads the wrong corner or averages the wrong pair
// cannot match by chance. The displaced corners are (0.1, 0), (1, 0.2), (-0.1, 1.3) and (1.4,
// 0.8), still a convex quad.
const PerspectiveTransformOffsets DISTINCT{{0.1f, 0.0f}, {0.0f, 0.2f}, {-0.1f, 0.3f}, {0.4f, -0.2f}};

struct HandleCase { const char* label; float x, y; Float2 expected; };
// On each axis 0.34 still counts as low and 0.66 as high. A middle on one axis averages the
// corners of that edge: the left middle is ((0.1, 0) + (-0.1, 0.3)) / 2 = (0, 0.15).
const HandleCase HANDLE_CASES[] = {
    {"top left", 0.0f, 0.0f, DISTINCT.p0},
    {"low bound inclusive", 0.34f, 0.34f, DISTINCT.p0},
    {"top right", 1.0f, 0.0f, DISTINCT.p1},
    {"high bound inclusive", 0.66f, 0.0f, DISTINCT.p1},
    {"bottom left", 0.0f, 1.0f, DISTINCT.p2},
    {"bottom right", 1.0f, 1.0f, DISTINCT.p3},
    {"left middle", 0.0f, 0.5f, (DISTINCT.p0 + DISTINCT.p2) / 2.0f},
    {"right middle", 1.0f, 0.5f, (DISTINCT.p1 + DISTINCT.p3) / 2.0f},
    {"top middle", 0.5f, 0.0f, (DISTINCT.p0 + DISTINCT.p1) / 2.0f},
    {"bottom middle", 0.5f, 1.0f, (DISTINCT.p2 + DISTINCT.p3) / 2.0f},
    {"centre answers p0", 0.5f, 0.5f, DISTINCT.p0},
};

TEST(PerspectiveTransformOffsets, HandleGrid) {
    for (const auto& c : HANDLE_CASES) {
        SCOPED_TRACE(c.label);
        expectNear(DISTINCT.at(c.x, c.y), c.expected, 1e-6f);
    }
}

TEST(PerspectiveTransformOffsets, IndexAccessClampsToCorners) {
    PerspectiveTransformOffsets o = DISTINCT;
    EXPECT_EQ(o[-3], o.p0);
    EXPECT_EQ(o[1], o.p1);
    EXPECT_EQ(o[2], o.p2);
    EXPECT_EQ(o[7], o.p3);
    // Writes clamp like reads, so index 9 lands in p3.
    o[9] = {5, 5};
    EXPECT_EQ(o.p3, Float2(5, 5));
}

TEST(PerspectiveTransformOffsets, SettingHandles) {
    PerspectiveTransformOffsets o = DISTINCT;
    o.setAt(0.5f, 0.5f, {9, 9});
    EXPECT_EQ(o, DISTINCT) << "the centre changes nothing";

    o.setAt(0.5f, 0.0f, o.at(0.5f, 0.0f));
    EXPECT_EQ(o, DISTINCT) << "setting the value the edge already has";

    // An edge handle shifts both its corners by the change instead of assigning them the new
    // value. The top middle goes from (0.05, 0.1) to (0.15, 0.1), so p0.x and p1.x each gain 0.1.
    o.setAt(0.5f, 0.0f, o.at(0.5f, 0.0f) + Float2{0.1f, 0});
    expectNear(o.p0, DISTINCT.p0 + Float2{0.1f, 0});
    expectNear(o.p1, DISTINCT.p1 + Float2{0.1f, 0});
    EXPECT_EQ(o.p2, DISTINCT.p2);
    EXPECT_EQ(o.p3, DISTINCT.p3);

    o = DISTINCT;
    o.setAt(1.0f, 1.0f, {0.25f, 0.5f});
    EXPECT_EQ(o.p3, Float2(0.25f, 0.5f));
    EXPECT_EQ(o.p0, DISTINCT.p0);
}

struct ValidityCase { const char* label; PerspectiveTransformOffsets offsets; bool valid; };
// Offsets add to the unit corners. The collapsed case puts p1 at (0, 0), on top of p0; the
// mirrored one stays convex but reverses its winding; the concave one pulls p3 to (0.2, 0.2),
// inside the triangle of the other three.
const ValidityCase VALIDITY_CASES[] = {
    {"unit square", {}, true},
    {"gentle perspective", DISTINCT, true},
    {"corner collapsed onto its neighbour", {{0, 0}, {-1, 0}, {0, 0}, {0, 0}}, false},
    {"folded: bottom corners exchanged", {{0, 0}, {0, 0}, {1, 0}, {-1, 0}}, false},
    {"mirrored", {{1, 0}, {-1, 0}, {1, 0}, {-1, 0}}, false},
    {"concave", {{0, 0}, {0, 0}, {0, 0}, {-0.8f, -0.8f}}, false},
};

TEST(PerspectiveTransformOffsets, Validity) {
    const Rect r{10, 20, 100, 50};
    for (const auto& c : VALIDITY_CASES) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.offsets.isValid(), c.valid);
        if (!c.valid) {
            EXPECT_EQ(c.offsets.transformedGridPoints(r), Rect{});
        }
    }
}

TEST(PerspectiveTransformOffsets, ZeroOffsetsGiveIdentity) {
    const Float3x3 h = PerspectiveTransformOffsets{}.homography();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(h.columns[c][r], Float3x3::identity.columns[c][r], 1e-6f);
    const Rect r{10, 20, 100, 50};
    const Rect bounds = PerspectiveTransformOffsets{}.transformedGridPoints(r);
    expectNear(bounds.origin, r.origin);
    expectNear(bounds.size, r.size);
}

// Random convex quads: the homography takes the unit corners onto the quad's corners, and the
// inverse mapping brings interior points back.
TEST(PerspectiveTransformOffsets, HomographyMapsCornersAndInverts) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    const Float2 corners[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    int checked = 0;
    // Jitter of up to 0.3 can still produce a concave quad, so invalid draws are skipped. The
    // spare trials make room for that, and the final count fails the test if fewer than 50 quads
    // were checked.
    for (int trial = 0; trial < 200 && checked < 50; ++trial) {
        PerspectiveTransformOffsets o;
        for (int i = 0; i < 4; ++i) o[i] = {jitter(rng), jitter(rng)};
        if (!o.isValid()) continue;
        ++checked;
        const Float3x3 h = o.homography();
        for (int i = 0; i < 4; ++i) expectNear(perspectivePoint(h, corners[i].x, corners[i].y), corners[i] + o[i], 1e-4f);
        const Float2 inside = perspectivePoint(h, 0.3f, 0.6f);
        expectNear(inversePerspectivePoint(h, inside.x, inside.y), {0.3f, 0.6f}, 1e-3f);

        const Rect r{-5, 3, 40, 20};
        const Rect bounds = o.transformedGridPoints(r);
        for (int i = 0; i < 4; ++i) {
            // Scales the displaced corner by the rect's size, then shifts it by the origin: an
            // undisplaced (1, 0) lands at (35, 3).
            const Float2 p = (corners[i] + o[i]) * r.size + r.origin;
            EXPECT_GE(p.x, bounds.origin.x - 1e-3f);
            EXPECT_LE(p.x, bounds.origin.x + bounds.size.x + 1e-3f);
            EXPECT_GE(p.y, bounds.origin.y - 1e-3f);
            EXPECT_LE(p.y, bounds.origin.y + bounds.size.y + 1e-3f);
        }
    }
    EXPECT_EQ(checked, 50);
}

TEST(PerspectiveTransformOffsets, AffineTransformMovesTheQuad) {
    const AffineTransform t{2, 0, 0, 3, 0.5f, -1};
    const PerspectiveTransformOffsets moved = t * DISTINCT;
    const Float2 corners[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // The result is still stored relative to the unit corners, so each corner is added back before
    // comparing.
    for (int i = 0; i < 4; ++i) expectNear(corners[i] + moved[i], t * (corners[i] + DISTINCT[i]));
    const PerspectiveTransformOffsets same = AffineTransform::identity * DISTINCT;
    for (int i = 0; i < 4; ++i) expectNear(same[i], DISTINCT[i], 1e-6f);
}

TEST(PerspectiveTransformOffsets, TweenKeepsOnlyValidBlends) {
    const PerspectiveTransformOffsets start{};
    const PerspectiveTransformOffsets end = DISTINCT;
    const PerspectiveTransformOffsets half = PerspectiveTransformOffsets::tween(start, end, 0.5f);
    expectNear(half.p3, DISTINCT.p3 * 0.5f);

    // Halfway between a quad and its mirror image is degenerate.
    const PerspectiveTransformOffsets mirrored{{1, 0}, {-1, 0}, {1, 0}, {-1, 0}};
    const PerspectiveTransformOffsets other{{0.2f, 0}, {0, 0}, {0.2f, 0}, {0, 0}};
    const auto blendedMirror = [&](float t) { return PerspectiveTransformOffsets::tween(other, mirrored, t); };
    // At 0.9, p0.x is 0.2 + 0.9 * 0.8 = 0.92 while the top right corner has x = 0.1, so the blend
    // is reversed. At t = 1 the end is returned even though it is itself invalid.
    EXPECT_EQ(blendedMirror(0.9f), other) << "an invalid blend holds the start";
    EXPECT_EQ(blendedMirror(1.0f), mirrored) << "and the end from t = 1";
}

}  // namespace
}  // namespace pemlark
