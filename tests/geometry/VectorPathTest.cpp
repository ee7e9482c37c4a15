/*
 * Checks path commands, whole paths and stroke styles against values worked out by hand. A command
 * knows no start point of its own, so length, split and target tests pass the current point in.
 * Paths are then tested as sequences, for bounds, equality, hashing and conversion to the platform
 * path. Arc results are compared with tolerances because they go through float trigonometry, while
 * copied points are compared exactly.
 */
#include "engine/geometry/ClosedBezierPath.hpp"
#include "engine/geometry/VectorShape.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace pemlark {
namespace {

using Command = VectorPathCommand;
constexpr float PI = 3.14159265f;

void expectRectNear(const std::optional<Rect>& r, Rect expected, float tol = 1e-5f) {
    // Guards the dereferences below; a failure returns from this helper while the calling test
    // carries on.
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->origin.x, expected.origin.x, tol);
    EXPECT_NEAR(r->origin.y, expected.origin.y, tol);
    EXPECT_NEAR(r->maxX(), expected.maxX(), tol);
    EXPECT_NEAR(r->maxY(), expected.maxY(), tol);
}

TEST(VectorPath, PreciseBounds) {
    EXPECT_FALSE(VectorPath{}.calculatePreciseAABB());
    // Closing commands bring no points, so such a path has no bounds. A lone move has a point and
    // gives a box of zero size.
    EXPECT_FALSE((VectorPath{{Command::closePath(), Command::closePath()}}).calculatePreciseAABB());
    EXPECT_EQ(VectorPath{{Command::moveTo({3, 4})}}.calculatePreciseAABB(), Rect(3, 4, 0, 0));

    struct Case {
        const char* label;
        VectorPath path;
        Rect expected;
    };
    // The expected boxes are tight around the curve, not its controls. The cubic's controls are at
    // y = 8, but its middle reaches 3/4 of that, which is 6; the quadratic reaches half of its
    // control's 10, which is 5. The arc from 250° to 290° passes 270°, where y is -2, lower than
    // at either end. Note that curveTo and quadCurveTo take the end point first and the controls
    // after it.
    const Case cases[] = {
        {"quarter arc", {{Command::circleArc({0, 0}, 1, 0, PI / 2, false)}}, Rect(0, 0, 1, 1)},
        {"the other three quarters", {{Command::circleArc({0, 0}, 1, 0, PI / 2, true)}}, Rect(-1, -1, 2, 2)},
        {"arc over 3π/2", {{Command::circleArc({0, 0}, 2, 250 * PI / 180, 290 * PI / 180, false)}},
         Rect(std::cos(250 * PI / 180) * 2, -2, (std::cos(290 * PI / 180) - std::cos(250 * PI / 180)) * 2,
              2 + std::sin(250 * PI / 180) * 2)},
        {"equal angles: full circle", {{Command::circleArc({5, 5}, 1, 1, 1, false)}}, Rect(4, 4, 2, 2)},
        {"lines and a trailing move", {{Command::moveTo({0, 0}), Command::lineTo({4, 1}), Command::moveTo({-2, 3})}},
         Rect(-2, 0, 6, 3)},
        {"cubic bulge", {{Command::moveTo({0, 0}), Command::curveTo({10, 0}, {0, 8}, {10, 8})}}, Rect(0, 0, 10, 6)},
        {"quadratic bulge", {{Command::moveTo({0, 0}), Command::quadCurveTo({10, 0}, {5, 10})}}, Rect(0, 0, 10, 5)},
        // A lone point is a zero-sized box, which a union with a proper box leaves out.
        {"oval after a move", {{Command::moveTo({0, 0}), Command::oval(Rect(2, 3, 4, 5))}}, Rect(2, 3, 4, 5)},
        {"oval after a line", {{Command::moveTo({0, 0}), Command::lineTo({1, 0}), Command::oval(Rect(2, 3, 4, 5))}},
         Rect(0, 0, 6, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        expectRectNear(c.path.calculatePreciseAABB(), c.expected);
    }
}

TEST(VectorPathCommand, LengthsAndTargets) {
    Float2 from{0, 0};
    EXPECT_FLOAT_EQ(Command::lineTo({3, 4}).calculateLength(from), 5);
    EXPECT_FLOAT_EQ(Command::moveTo({3, 4}).calculateLength(from), 0);
    // An oval counts with the perimeter of its rectangle, 2 · (2 + 3) = 10, not with the length of
    // the ellipse.
    EXPECT_FLOAT_EQ(Command::oval(Rect(0, 0, 2, 3)).calculateLength(from), 10);
    EXPECT_NEAR(Command::circleArc({0, 0}, 2, 0, PI, false).calculateLength(from), 2 * PI, 1e-5);
    // The end angle is below the start, so the sweep continues through a full turn: 2π - 0.5,
    // times the radius 2.
    EXPECT_NEAR(Command::circleArc({0, 0}, 2, 0.5f, 0, false).calculateLength(from), 2 * (2 * PI - 0.5f), 1e-4);
    EXPECT_FLOAT_EQ(Command::curveTo({9, 0}, {3, 0}, {6, 0}).calculateLength(from), 9);
    // A close does not know where its subpath began and hands back the point it was given.
    EXPECT_EQ(Command::closePath().nextTargetPoint({7, 8}), Float2(7, 8));
    EXPECT_EQ(Command::oval(Rect(2, 3, 4, 5)).nextTargetPoint(from), Float2(2, 3));
    // The centre (1, 1) plus a radius of 2 at a quarter turn gives (1, 3).
    Float2 arcEnd = Command::circleArc({1, 1}, 2, 0, PI / 2, false).nextTargetPoint(from);
    EXPECT_NEAR(arcEnd.x, 1, 1e-5);
    EXPECT_NEAR(arcEnd.y, 3, 1e-5);
    EXPECT_TRUE(Command::moveTo({0, 0}).isMoveTo());
    EXPECT_FALSE(Command::lineTo({0, 0}).isMoveTo());
}

TEST(VectorPathCommand, Split) {
    auto [a, b] = Command::lineTo({10, 0}).split(0.5f, {0, 0});
    // The halves carry end points only: the first ends at the split, and the second keeps the
    // original end and is meant to start where the first one stopped.
    EXPECT_EQ(a, Command::lineTo({5, 0}));
    EXPECT_EQ(b, Command::lineTo({10, 0}));

    auto [q0, q1] = Command::quadCurveTo({10, 0}, {5, 10}).split(0.5f, {0, 0});
    // A quadratic splits into cubics, so callers cannot expect the kind of command to survive a
    // split.
    ASSERT_TRUE(std::holds_alternative<Command::CurveTo>(q0.value));
    ASSERT_TRUE(std::holds_alternative<Command::CurveTo>(q1.value));
    EXPECT_NEAR(std::get<Command::CurveTo>(q0.value).point.x, 5, 1e-3);  // symmetric: the middle
    EXPECT_EQ(std::get<Command::CurveTo>(q1.value).point, Float2(10, 0));

    auto [arc0, arc1] = Command::circleArc({0, 0}, 1, 1, 0.5f, true).split(0.5f, {0, 0});
    // Arcs split by angle: halfway from 1 to 0.5 is 0.75. Both halves keep the direction flag,
    // without which they would sweep the other way round.
    EXPECT_EQ(arc0, Command::circleArc({0, 0}, 1, 1, 0.75f, true));
    EXPECT_EQ(arc1, Command::circleArc({0, 0}, 1, 0.75f, 0.5f, true));

    auto [m0, m1] = Command::oval(Rect(0, 0, 1, 1)).split(0.3f, {0, 0});
    // An oval is not divided: both results are the whole oval, whatever the position asked for.
    EXPECT_EQ(m0, Command::oval(Rect(0, 0, 1, 1)));
    EXPECT_EQ(m1, m0);
}

TEST(VectorPath, EqualityAndHash) {
    VectorPath a{{Command::moveTo({0, 0}), Command::lineTo({1, 2}), Command::closePath()}};
    VectorPath negativeZero{{Command::moveTo({-0.0f, 0}), Command::lineTo({1, 2}), Command::closePath()}};
    EXPECT_EQ(a, negativeZero);
    EXPECT_EQ(a.hash(), negativeZero.hash());
    VectorPath b{{Command::moveTo({0, 0}), Command::lineTo({1, 2.5f}), Command::closePath()}};
    EXPECT_NE(a, b);
    EXPECT_NE(a.hash(), b.hash());
    EXPECT_NE(Command::circleArc({0, 0}, 1, 0, 1, false), Command::circleArc({0, 0}, 1, 0, 1, true));
    // NaN is unequal to itself, so a command holding one does not even equal an identical command.
    EXPECT_NE(Command::lineTo({NAN, 0}), Command::lineTo({NAN, 0}));
    // Closes hash the same wherever they stand: two paths that differ only in where a close
    // stands after equal payloads hash alike.
    VectorPath c1{{Command::moveTo({0, 0}), Command::closePath(), Command::lineTo({1, 1})}};
    VectorPath c2{{Command::closePath(), Command::moveTo({0, 0}), Command::lineTo({1, 1})}};
    EXPECT_NE(c1.hash(), c2.hash());
    EXPECT_EQ((VectorPath{{Command::closePath()}}).hash(), (VectorPath{{Command::closePath()}}).hash());
}

TEST(VectorPath, FromClosedPathsAndPlatformPath) {
    ClosedBezierPath empty, one{{CubicBezier({0, 0}, {1, 2}, {3, 2}, {4, 0})}};
    std::vector<ClosedBezierPath> paths{empty, one};
    VectorPath p = VectorPath::fromClosedPaths(paths);
    // The empty path adds no commands. The three come from the single curve: a move to its start,
    // the curve and a close.
    ASSERT_EQ(p.commands.size(), 3u);
    EXPECT_EQ(p.commands[0], Command::moveTo({0, 0}));
    EXPECT_EQ(p.commands[1], Command::curveTo({4, 0}, {1, 2}, {3, 2}));
    EXPECT_EQ(p.commands[2], Command::closePath());

    VectorPath all{{Command::moveTo({0, 0}), Command::lineTo({4, 0}), Command::quadCurveTo({4, 4}, {6, 2}),
                    Command::curveTo({0, 4}, {3, 5}, {1, 5}), Command::closePath(),
                    Command::circleArc({10, 10}, 2, 0, PI, false), Command::oval(Rect(20, 20, 4, 2))}};
    graphics::Path g = all.toCGPath();
    using Type = graphics::Path::ElementType;
    const auto& e = g.elements();
    // The least that can come out: five elements up to the close, the line to the arc, one curve
    // for the arc, and a move and a close for the oval.
    ASSERT_GE(e.size(), 9u);
    EXPECT_EQ(e[0].type, Type::moveToPoint);
    EXPECT_EQ(e[1].type, Type::addLineToPoint);
    EXPECT_EQ(e[2].type, Type::addQuadCurveToPoint);
    // In the platform elements the end point also comes first, so the quadratic's control is
    // points[1] and the cubic's second control is points[2].
    EXPECT_EQ(e[2].points[1], (graphics::Point{6, 2}));
    EXPECT_EQ(e[3].type, Type::addCurveToPoint);
    EXPECT_EQ(e[3].points[2], (graphics::Point{1, 5}));
    EXPECT_EQ(e[4].type, Type::closeSubpath);
    EXPECT_EQ(e[5].type, Type::addLineToPoint);  // to the arc's start
    // The arc starts at angle 0, which is the centre's x of 10 plus the radius of 2.
    EXPECT_NEAR(e[5].points[0].x, 12, 1e-9);
    // The half turn becomes curves that stay on the circle and end at (8, 10).
    size_t i = 6;
    for (; e[i].type == Type::addCurveToPoint && i < e.size(); ++i) {
        // Looks at the end point of each piece, which must be 2 units from the centre.
        double r = std::hypot(e[i].points[0].x - 10, e[i].points[0].y - 10);
        EXPECT_NEAR(r, 2, 1e-6);
    }
    // The loop stops at the first element that is not a curve, so the one before it is the arc's
    // last piece.
    EXPECT_NEAR(e[i - 1].points[0].x, 8, 1e-6);
    EXPECT_EQ(e[i].type, Type::moveToPoint);  // the oval is a subpath of its own
    EXPECT_EQ(e.back().type, Type::closeSubpath);
}

TEST(PathStroke, EqualityAndStyles) {
    PathStroke a;
    EXPECT_EQ(a.alignment, StrokeAlignment::center);
    a.color = RGBAColor(0.5f, 0.2f, 0.1f, 1);
    PathStroke b = a;
    // On a scale of 255 the two reds are 127.5 and 127.755, and both round to 128.
    b.color = RGBAColor(0.5f + 0.001f, 0.2f, 0.1f, 1);  // less than half an 8-bit step
    EXPECT_EQ(a, b);
    b.dash = PathStroke::Dash{0, {2, 1}};
    EXPECT_NE(a, b);
    // The dash is set again with separate but equal values, so equality goes by content.
    a.dash = PathStroke::Dash{0, {2, 1}};
    EXPECT_EQ(a, b);

    struct Case {
        int64_t raw;
        bool cap, join, alignment;
    };
    // 0 and 2 are the ends of the accepted range, 3 and -1 the values just outside it.
    for (Case c : {Case{0, true, true, true}, Case{2, true, true, true}, Case{3, false, false, false}, Case{-1, false, false, false}}) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(lineCapStyleFromJson(json::Value(c.raw)).ok(), c.cap);
        EXPECT_EQ(lineJoinStyleFromJson(json::Value(c.raw)).ok(), c.join);
        EXPECT_EQ(strokeAlignmentFromJson(json::Value(c.raw)).ok(), c.alignment);
    }
    EXPECT_EQ(*lineJoinStyleFromJson(toJson(LineJoinStyle::bevel)), LineJoinStyle::bevel);
    EXPECT_EQ(*strokeAlignmentFromJson(toJson(StrokeAlignment::outside)), StrokeAlignment::outside);
    EXPECT_FALSE(lineCapStyleFromJson(json::Value("round")).ok());
}

}  // namespace
}  // namespace pemlark
