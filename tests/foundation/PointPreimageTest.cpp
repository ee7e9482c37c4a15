#include "engine/foundation/PointPreimage.hpp"

#include "tests/testkit/TestNumbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pemlark {
namespace {

using test::PI;

const Rect BOX(0, 0, 200, 40);

// Where the map draws BOX, the image of a point of it has a preimage that meets it; beside what
// it draws, nothing: a map with an inverse draws the box, one squashing the plane onto a line a
// segment of that line, one squashing it to a point nothing that can be hit.
TEST(PointPreimage, MeetsTheRectangleExactlyWhereTheMapDrawsIt) {
    const AffineTransform turn = AffineTransform::forRotation(PI / 4, {0, 0});
    const AffineTransform place{1, 0, 0, 1, 150, 120};
    struct Case {
        const char* label;
        AffineTransform map;
        bool line;  // squashed onto a line
    };
    const Case cases[] = {
        {"turned and scaled", place * turn * AffineTransform{1.5f, 0, 0, 0.75f, 0, 0}, false},
        {"a scale x of 0", place * AffineTransform{0, 0, 0, 1, 0, 0}, true},
        {"a scale y of 0", place * AffineTransform{1, 0, 0, 0, 0, 0}, true},
        {"turned, a scale x of 0", place * turn * AffineTransform{0, 0, 0, 1, 0, 0}, true},
        {"skewed onto a line", place * AffineTransform{1, 2, 0.5f, 1, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const Float2 q : {Float2{50, 10}, Float2{100, 20}, Float2{199, 39}, Float2{1, 1}}) {
            const std::optional<PointPreimage> p = PointPreimage::of(c.map, c.map * q);
            ASSERT_TRUE(p) << q.x << ", " << q.y;
            EXPECT_EQ(p->along.has_value(), c.line);
            EXPECT_TRUE(p->meets(BOX)) << q.x << ", " << q.y;
            const Float2 back = c.map * p->point;
            EXPECT_NEAR(back.x, (c.map * q).x, 1e-3f);
            EXPECT_NEAR(back.y, (c.map * q).y, 1e-3f);
        }
        if (!c.line) {
            for (const Float2 q : {Float2{-100, -40}, Float2{400, 100}, Float2{-50, 20}, Float2{100, 90}}) {
                const std::optional<PointPreimage> p = PointPreimage::of(c.map, c.map * q);
                ASSERT_TRUE(p);
                EXPECT_FALSE(p->meets(BOX)) << q.x << ", " << q.y;
            }
            continue;
        }
        // On the line beyond the ends of the segment the box is drawn as.
        const Float2 corners[4] = {c.map * BOX.origin, c.map * Float2{200, 0}, c.map * Float2{0, 40}, c.map * BOX.maxPoint()};
        Float2 from = corners[0], to = corners[0];
        for (const Float2& a : corners)
            for (const Float2& b : corners)
                if (distance(a, b) > distance(from, to)) from = a, to = b;
        for (const float f : {-0.5f, 1.5f}) {
            const std::optional<PointPreimage> p = PointPreimage::of(c.map, from + (to - from) * f);
            ASSERT_TRUE(p) << f;
            EXPECT_FALSE(p->meets(BOX)) << f;
        }
        // A tenth of a unit across the line: none; along it: on it still.
        const Float2 on = c.map * Float2{100, 20}, d = normalize(to - from);
        EXPECT_FALSE(PointPreimage::of(c.map, on + Float2{-d.y, d.x} * 0.1f));
        EXPECT_TRUE(PointPreimage::of(c.map, on + d * 0.1f));
    }
}

TEST(PointPreimage, IsNoneForAMapToAPointOrNotFinite) {
    constexpr float INF = std::numeric_limits<float>::infinity();
    const AffineTransform toAPoint{0, 0, 0, 0, 150, 120};
    EXPECT_FALSE(PointPreimage::of(toAPoint, {150, 120})) << "even the point it squashes to";
    EXPECT_FALSE(PointPreimage::of(toAPoint, {0, 0}));
    EXPECT_FALSE(PointPreimage::of({INF, 0, 0, 1, 0, 0}, {0, 0}));
    EXPECT_FALSE(PointPreimage::of({0, 0, 0, 1, std::nanf(""), 0}, {0, 0}));
    EXPECT_FALSE(PointPreimage::of({0, 0, 0, 1, 0, 0}, {0, INF}));
}

// A line across the rectangle, along an edge, through a corner, and beside it.
TEST(PointPreimage, ALineMeetsARectangleWhereItCrossesItEdgesIncluded) {
    struct Case {
        const char* label;
        PointPreimage line;
        bool meets;
    };
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {"across", {{100, -50}, Float2{0, 1}}, true},
        {"along the top edge", {{-500, 0}, Float2{1, 0}}, true},
        {"along the right edge", {{200, 900}, Float2{0, -1}}, true},
        {"above", {{0, -1}, Float2{1, 0}}, false},
        {"right of it", {{201, 0}, Float2{0, 1}}, false},
        {"slanted through it", {{0, 0}, Float2{h, h}}, true},
        {"slanted through the far corner", {{240, 0}, Float2{-h, h}}, true},
        {"slanted past it", {{260, 0}, Float2{-h, h}}, false},
        {"a point inside", {{10, 10}, std::nullopt}, true},
        {"a point beside", {{10, 50}, std::nullopt}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.line.meets(BOX), c.meets);
    }
    EXPECT_FALSE((PointPreimage{{0, 0}, Float2{1, 0}}.meets(Rect(0, 0, -1, 5)))) << "a rectangle of negative size";
}

}  // namespace
}  // namespace pemlark
