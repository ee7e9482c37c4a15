// The stroke limits of the drawing guides and the ruler, the moving of positions onto them and the
// symmetry copies.
#include "engine/canvas/DrawingGuides.hpp"
#include "engine/model/project/GuidesAndRulerState.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// Radians per degree. Guide rotations are held in radians, so the 30 degree row below is written
// as 30 * DEG.
constexpr float DEG = std::numbers::pi_v<float> / 180;

// Gives every input the same position and screenPosition. A later check that only the position
// moves relies on the two starting out equal.
std::vector<PencilInput> guideInputs(std::initializer_list<Float2> positions) {
    std::vector<PencilInput> out;
    for (const Float2 p : positions) {
        PencilInput input;
        input.position = p;
        input.screenPosition = p;
        out.push_back(input);
    }
    return out;
}

// The origin and rotation are zeroed so that expected axes can be read straight off the table
// rows. The guide type has to be set before the update, because the update edits the settings of
// whichever guide is selected at that moment.
GuidesAndRulerState guideState(DrawingGuideType type) {
    GuidesAndRulerState state(Float2{1000, 1000});
    state.guidesEnabled = true;
    state.guideType = type;
    state.updateSelectedGuideSettings([](DrawingGuideSettings& s) {
        s.origin = {0, 0};
        s.rotation = 0;
    });
    return state;
}

// Compares each coordinate separately, so the tolerance is per axis and not a distance.
void expectPointNear(Float2 actual, Float2 expected, float tolerance = 0.01f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// Direction is compared as it stands, without normalising, so its length and sense are part of the
// expectation. ASSERT_NE leaves only this helper when the limit is another kind; the calling test
// carries on with its next check.
void expectLine(const GuideLimit& limit, Float2 origin, Float2 direction, float tolerance = 0.001f) {
    const auto* line = std::get_if<GuideLimit::Line>(&limit.value);
    ASSERT_NE(line, nullptr) << "not a line";
    expectPointNear(line->origin, origin, tolerance);
    expectPointNear(line->direction, direction, tolerance);
}

// One stroke and the line it should be held to. The origin is the point the limit reports, and the
// direction is in surface space.
struct LineCase {
    const char* label;
    DrawingGuideType type;
    float rotation;
    std::vector<Float2> positions;
    Float2 origin;
    Float2 direction;
};

TEST(DrawingGuides, GridAndIsometricGuidesFollowTheStrokesAxisThroughItsFirstPoint) {
    // The grid rows compare the first and last positions: (3, 7) to (13, 9) is a move of (10, 2),
    // so the horizontal wins, and a stroke that returns to its start gives a zero direction
    // whatever lies between. Isometric rows turn vertical once the height passes 1.5 times the
    // width: (10, 15) is still diagonal, (10, 15.1) is not. Otherwise equal signs pick (0.866,
    // 0.5) and unequal ones (0.866, -0.5); (10, 0) counts as unequal.
    const LineCase cases[] = {
        {"grid, mostly horizontal", DrawingGuideType::grid, 0, {{3, 7}, {8, 8}, {13, 9}}, {3, 7}, {1, 0}},
        {"grid, equal magnitudes choose the vertical", DrawingGuideType::grid, 0, {{3, 7}, {13, 17}}, {3, 7}, {0, 1}},
        {"grid keeps the stroke's sense", DrawingGuideType::grid, 0, {{3, 7}, {-13, 9}}, {3, 7}, {-1, 0}},
        {"grid turned by 30 degrees", DrawingGuideType::grid, 30 * DEG, {{3, 7}, {13, 9}}, {3, 7}, {0.866f, 0.5f}},
        {"grid, a stroke back to its start", DrawingGuideType::grid, 0, {{3, 7}, {9, 9}, {3, 7}}, {3, 7}, {0, 0}},
        {"isometric (10, 5)", DrawingGuideType::isometric, 0, {{0, 0}, {10, 5}}, {0, 0}, {0.866f, 0.5f}},
        {"isometric (10, -5)", DrawingGuideType::isometric, 0, {{0, 0}, {10, -5}}, {0, 0}, {0.866f, -0.5f}},
        {"isometric (10, 0): zero is a sign of its own", DrawingGuideType::isometric, 0, {{0, 0}, {10, 0}}, {0, 0},
         {0.866f, -0.5f}},
        {"isometric ignores the sense", DrawingGuideType::isometric, 0, {{0, 0}, {-10, -5}}, {0, 0}, {0.866f, 0.5f}},
        {"isometric (10, 15) is still diagonal", DrawingGuideType::isometric, 0, {{0, 0}, {10, 15}}, {0, 0},
         {0.866f, 0.5f}},
        {"isometric (10, 15.1) is vertical", DrawingGuideType::isometric, 0, {{0, 0}, {10, 15.1f}}, {0, 0}, {0, 1}},
        {"isometric (1, 5) is vertical", DrawingGuideType::isometric, 0, {{0, 0}, {1, 5}}, {0, 0}, {0, 1}},
    };
    for (const LineCase& c : cases) {
        // A failure inside the shared helpers is reported at the helper's own line, so the label
        // is what tells which row broke.
        SCOPED_TRACE(c.label);
        GuidesAndRulerState state = guideState(c.type);
        state.updateSelectedGuideSettings([&](DrawingGuideSettings& s) { s.rotation = c.rotation; });
        std::vector<PencilInput> inputs;
        // The helper takes an initializer list, which a vector cannot become, so each position is
        // converted on its own and copied out of the temporary.
        for (const Float2 p : c.positions) inputs.push_back(guideInputs({p})[0]);
        expectLine(determineGuideDirectionLimit(state, inputs, AffineTransform::identity), c.origin, c.direction);
    }

    // The direction is the guide's unit axis carried into surface space: twice as long on a
    // surface twice as large, and the line runs through the stroke's first point there.
    const auto inputs = guideInputs({{6, 14}, {26, 18}});
    // On the surface the stroke moves by (20, 4), which is (10, 2) in the world, so the horizontal
    // is chosen. The unit axis (1, 0) becomes (2, 0) and is not normalised again; code that
    // measures along or across a limit line must divide by the direction's length.
    expectLine(determineGuideDirectionLimit(guideState(DrawingGuideType::grid), inputs, {2, 0, 0, 2, 0, 0}), {6, 14},
               {2, 0});
}

TEST(DrawingGuides, PerspectiveLimitsRunThroughTheNearestVanishingPointOrAlongTheFrame) {
    GuidesAndRulerState state = guideState(DrawingGuideType::perspective);
    state.updateSelectedGuideSettings([](DrawingGuideSettings& s) {
        s.perspectiveMode = PerspectiveDrawingGuideMode::onePoint;
        s.origin = {100, 100};
        s.origin2 = {-500, 0};
        s.origin3 = {0, 900};
    });
    // The stroke (10, 9) runs at about 42 degrees and the line to (100, 100) at 45, closer than
    // either frame axis. The limit starts at the vanishing point and points from there back to the
    // first input, hence the negative direction although the stroke heads towards the point.
    expectLine(determineGuideDirectionLimit(state, guideInputs({{0, 0}, {10, 9}}), AffineTransform::identity),
               {100, 100}, {-0.7071f, -0.7071f});
    // The stroke (10, -9) is 87 degrees away from the vanishing line, 42 from the horizontal and
    // 48 from the vertical, so it takes the horizontal through its own first point. An origin of
    // (-500, 0) here would mean that the unused second point had been considered.
    expectLine(determineGuideDirectionLimit(state, guideInputs({{0, 0}, {10, -9}}), AffineTransform::identity), {0, 0},
               {1, 0});

    // Three points with the third straight below the first input: a nearly vertical stroke takes
    // the line through it, not the frame's vertical.
    state.updateSelectedGuideSettings([](DrawingGuideSettings& s) {
        s.perspectiveMode = PerspectiveDrawingGuideMode::threePoint;
        s.origin = {-400, 0};
        s.origin2 = {800, 0};
        s.origin3 = {0, 600};
    });
    // The vertical through (0, 0) and the line to (0, 600) have the same angle, so this is a tie
    // that the vanishing point must win. The origin and the sign of the direction tell the two
    // results apart.
    expectLine(determineGuideDirectionLimit(state, guideInputs({{0, 0}, {0.5f, 40}}), AffineTransform::identity),
               {0, 600}, {0, -1});
    // In one-point mode the other two points take no part.
    state.updateSelectedGuideSettings([](DrawingGuideSettings& s) { s.perspectiveMode = PerspectiveDrawingGuideMode::onePoint; });
    // The same stroke and the same stored points as above with only the mode changed, so the
    // result falls back to the frame's vertical through the first input.
    expectLine(determineGuideDirectionLimit(state, guideInputs({{0, 0}, {0.5f, 40}}), AffineTransform::identity),
               {0, 0}, {0, 1});
}

// The guide keeps its centre and proportions and grows or shrinks until its outline meets the
// first input. The second input has no influence on the expected size.
TEST(DrawingGuides, ShapeGuidesScaleToPassThroughTheFirstInput) {
    struct Case {
        const char* label;
        DrawingGuideType type;
        Float2 first;
        Float2 size;
    };
    // From the centre (100, 100) the first input (0, 0) is 100 away on each axis, and the half
    // sizes are 100 and 50, giving ratios 1 and 2. The ellipse scales by their root of squares,
    // 2.236, so 200 by 100 becomes 447.21 by 223.61. The rectangle scales by the larger ratio, 2,
    // and becomes 400 by 200. A start on the centre scales by 0.
    const Case cases[] = {
        {"ellipse", DrawingGuideType::ellipse, {0, 0}, {447.21f, 223.61f}},
        {"rectangle", DrawingGuideType::rectangle, {0, 0}, {400, 200}},
        {"ellipse from its centre", DrawingGuideType::ellipse, {100, 100}, {0, 0}},
        {"rectangle from its centre", DrawingGuideType::rectangle, {100, 100}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GuidesAndRulerState state = guideState(c.type);
        state.updateSelectedGuideSettings([](DrawingGuideSettings& s) {
            s.origin = {100, 100};
            s.shapeSize = {200, 100};
        });
        const GuideLimit limit =
            determineGuideDirectionLimit(state, guideInputs({c.first, {30, 40}}), AffineTransform::identity);
        // std::get throws when the limit holds another kind, so a wrong kind fails the test here
        // instead of comparing a meaningless size.
        const Float2 size = c.type == DrawingGuideType::ellipse ? std::get<GuideLimit::Ellipse>(limit.value).size
                                                                : std::get<GuideLimit::Rectangle>(limit.value).size;
        expectPointNear(size, c.size);
        // A shape scaled down to nothing is still a limit: every position then collapses onto the
        // centre, here (170, 20) onto (100, 100). This differs from having no limit, where the
        // position would stay.
        if (c.size == Float2{0, 0}) expectPointNear(remapPositionToGuide({170, 20}, limit), {100, 100});
    }
}

TEST(DrawingGuides, StrokesTooShortOrWithoutADirectionHaveNoLimit) {
    struct Case {
        const char* label;
        DrawingGuideType type;
        std::vector<Float2> positions;
        Float2 shapeSize;
    };
    // A grid needs two inputs to have a direction. A shape whose own width or height is zero
    // cannot be scaled through a point, so it gives no limit at all, unlike a proper shape that a
    // start on the centre scales to zero.
    const Case cases[] = {
        {"a single input (a tap)", DrawingGuideType::grid, {{3, 7}}, {100, 100}},
        {"no inputs", DrawingGuideType::grid, {}, {100, 100}},
        {"the symmetry guide", DrawingGuideType::symmetry, {{3, 7}, {30, 7}}, {100, 100}},
        {"an ellipse of zero width", DrawingGuideType::ellipse, {{3, 7}, {30, 7}}, {0, 100}},
        {"a rectangle of zero height", DrawingGuideType::rectangle, {{3, 7}, {30, 7}}, {100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GuidesAndRulerState state = guideState(c.type);
        state.updateSelectedGuideSettings([&](DrawingGuideSettings& s) { s.shapeSize = c.shapeSize; });
        std::vector<PencilInput> inputs;
        for (const Float2 p : c.positions) inputs.push_back(guideInputs({p})[0]);
        const GuideLimit limit = determineGuideDirectionLimit(state, inputs, AffineTransform::identity);
        EXPECT_TRUE(limit.isNone());
        // Exact equality is intended: without a limit the position is handed back untouched, not
        // recomputed.
        EXPECT_EQ(remapPositionToGuide({3, 7}, limit), Float2(3, 7));
    }
}

// A ruler centred on the origin. The straight one is a band 100 wide, so its edges lie at y = -50
// and y = 50; the shapes span 100 to each side horizontally and 50 vertically.
GuidesAndRulerState rulerState(RulerType type) {
    GuidesAndRulerState state(Float2{1000, 1000});
    state.rulerEnabled = true;
    state.rulerType = type;
    state.rulerOrigin = {0, 0};
    state.rulerShapeSize = {200, 100};
    state.rulerLineWidth = 100;
    return state;
}

TEST(DrawingGuides, TheStraightRulerHoldsStrokesStartingNearItToItsNearerEdge) {
    struct Case {
        const char* label;
        Float2 first;
        float screenScale;
        std::optional<float> edgeY;  // none: no limit
    };
    const Case cases[] = {
        {"outside below", {5, 60}, 1, 50},
        {"inside the band", {5, 30}, 1, 50},
        {"just within reach", {5, 69.9f}, 1, 50},
        {"just out of reach", {5, 70.1f}, 1, std::nullopt},
        {"above", {5, -60}, 1, -50},
        {"on the centre line takes the negative edge", {5, 0}, 1, -50},
        {"zoomed in: 59 reaches", {5, 59}, 2, 50},
        {"zoomed in: 60 is 20 screen points off", {5, 60}, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The result has three states: an empty optional means no decision yet, a limit that is
        // none means the ruler was considered and does not hold the stroke, and a line is the edge
        // to follow. The far second input shows that the stroke's direction plays no part.
        const std::optional<GuideLimit> limit = determineRulerDirectionLimit(
            rulerState(RulerType::line), guideInputs({c.first, {500, 500}}), AffineTransform::identity,
            {c.screenScale, 0, 0, c.screenScale, 0, 0});
        // Must be an ASSERT, since the lines below dereference the optional.
        ASSERT_TRUE(limit);
        if (c.edgeY)
            expectLine(*limit, {0, *c.edgeY}, {1, 0});
        else
            EXPECT_TRUE(limit->isNone());
    }
    // A batch without inputs cannot decide.
    EXPECT_FALSE(determineRulerDirectionLimit(rulerState(RulerType::line), {}, AffineTransform::identity,
                                              AffineTransform::identity));
}

TEST(DrawingGuides, ShapeRulersReachTwentyScreenPointsInsideAndOutside) {
    struct Case {
        const char* label;
        RulerType type;
        Float2 first;
        bool limits;
    };
    // Unlike the straight ruler, a shape ruler lets go again deep inside: (0, 31) is 19 from the
    // side at y = 50 and holds, (0, 29) is 21 and does not. Near a corner the true distance
    // counts, not each axis: (115, 65) is 15 past both sides, which is 21.2 from the corner, while
    // (119, 51) is only about 19.03 away.
    const Case cases[] = {
        {"ellipse, 19 outside below", RulerType::ellipse, {0, 69}, true},
        {"ellipse, 10 outside right", RulerType::ellipse, {110, 0}, true},
        {"ellipse, 19.5 inside", RulerType::ellipse, {0, 30.5f}, true},
        {"ellipse, 21 outside", RulerType::ellipse, {0, 71}, false},
        {"ellipse, 25 outside right", RulerType::ellipse, {125, 0}, false},
        {"ellipse, 20.5 inside", RulerType::ellipse, {0, 29.5f}, false},
        {"rectangle, near a corner", RulerType::rectangle, {119, 51}, true},
        {"rectangle, past a corner", RulerType::rectangle, {121, 51}, false},
        {"rectangle, diagonally off a corner", RulerType::rectangle, {115, 65}, false},
        {"rectangle, 19 inside", RulerType::rectangle, {0, 31}, true},
        {"rectangle, 21 inside", RulerType::rectangle, {0, 29}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const GuidesAndRulerState state = rulerState(c.type);
        // One input is enough for a ruler to decide, because only the starting point matters; the
        // grid guide needs two.
        const std::optional<GuideLimit> limit = determineRulerDirectionLimit(
            state, guideInputs({c.first}), AffineTransform::identity, AffineTransform::identity);
        ASSERT_TRUE(limit);
        EXPECT_EQ(!limit->isNone(), c.limits);
        if (!c.limits) continue;
        // The limit is the ruler itself.
        if (c.type == RulerType::ellipse)
            EXPECT_EQ(std::get<GuideLimit::Ellipse>(limit->value).size, state.rulerShapeSize);
        else
            EXPECT_EQ(std::get<GuideLimit::Rectangle>(limit->value).size, state.rulerShapeSize);
    }

    // A shape ruler squashed to zero width or height (a handle dragged onto the centre) holds
    // nothing.
    for (const RulerType type : {RulerType::ellipse, RulerType::rectangle}) {
        // The start (0, 40) lies 10 inside the normal shape's lower side and would be held there,
        // so the zero width alone is what removes the limit.
        GuidesAndRulerState state = rulerState(type);
        state.rulerShapeSize = {0, 100};
        const auto limit = determineRulerDirectionLimit(state, guideInputs({{0, 40}}), AffineTransform::identity,
                                                        AffineTransform::identity);
        ASSERT_TRUE(limit);
        EXPECT_TRUE(limit->isNone());
    }
}

TEST(DrawingGuides, PositionsMoveOntoTheOutlineAlongTheRayFromTheCentre) {
    // The rectangle and ellipse through (200, 100) centred on (100, 100).
    GuidesAndRulerState state = guideState(DrawingGuideType::rectangle);
    state.updateSelectedGuideSettings([](DrawingGuideSettings& s) {
        s.origin = {100, 100};
        s.shapeSize = {200, 100};
    });
    // The first input (200, 100) already lies on both shapes at their set size, so the scale is 1
    // and the limits stay 200 by 100.
    const auto inputs = guideInputs({{200, 100}, {0, 0}});
    const GuideLimit rectangle = determineGuideDirectionLimit(state, inputs, AffineTransform::identity);
    // The offset (50, 30) from the centre has ratios 0.5 and 0.6 to the half sizes. Dividing by
    // the larger gives (83.33, 50), a point on the side at y = 150.
    expectPointNear(remapPositionToGuide({150, 130}, rectangle), {183.33f, 150});
    // The centre has no ray to follow, so it needs a definite answer on the outline; dividing by
    // its zero offset would give no usable position.
    expectPointNear(remapPositionToGuide({100, 100}, rectangle), {200, 100});

    state.guideType = DrawingGuideType::ellipse;
    // The origin and size are set again because the selected guide has just changed, and the
    // earlier update went to the rectangle's settings.
    state.updateSelectedGuideSettings([](DrawingGuideSettings& s) {
        s.origin = {100, 100};
        s.shapeSize = {200, 100};
    });
    const GuideLimit ellipse = determineGuideDirectionLimit(state, inputs, AffineTransform::identity);
    // In half sizes the offset (50, 50) is (0.5, 1) with length 1.118, and 50 / 1.118 is 44.72 on
    // each axis.
    expectPointNear(remapPositionToGuide({150, 150}, ellipse), {144.72f, 144.72f});
    expectPointNear(remapPositionToGuide({100, 100}, ellipse), {200, 100});

    // Only positions move; every other field of the inputs stays.
    std::vector<PencilInput> moved = guideInputs({{150, 150}});
    moved[0].force = 0.3f;
    moved[0].timestamp = 2;
    remapInputsToGuide(moved, ellipse);
    expectPointNear(moved[0].position, {144.72f, 144.72f});
    EXPECT_EQ(moved[0].screenPosition, Float2(150, 150));
    EXPECT_EQ(moved[0].force, 0.3f);
    EXPECT_EQ(moved[0].timestamp, 2);

    // A line of zero direction cannot project: the position stays.
    const GuideLimit zero{GuideLimit::Line{{3, 7}, {0, 0}}};
    // Such a line does occur: a grid stroke that returns to its first point produces one.
    // Projecting would divide by a squared length of zero, so the position has to come back
    // unchanged.
    EXPECT_EQ(remapPositionToGuide({20, 30}, zero), Float2(20, 30));
}

TEST(DrawingGuides, RemappedPositionsLieOnTheirLimitAndStayThere) {
    // Every kind of limit, on a turned and scaled surface, for random positions: the result lies
    // on the limit, and remapping it again leaves it where it is.
    const AffineTransform worldToSurface = AffineTransform{1.5f, 0, 0, 1.5f, 40, -20} *
                                           AffineTransform::forRotation(0.4f, {0, 0});
    GuidesAndRulerState state(Float2{1000, 1000});
    state.guideType = DrawingGuideType::grid;
    state.updateSelectedGuideSettings([](DrawingGuideSettings& s) { s.rotation = 0.3f; });
    const GuideLimit line = determineGuideDirectionLimit(state, guideInputs({{10, 20}, {90, 40}}), worldToSurface);
    // The one state is switched from guide to guide. Each type is selected before its settings are
    // updated, and its limit is taken before the next switch.
    state.guideType = DrawingGuideType::ellipse;
    state.updateSelectedGuideSettings([](DrawingGuideSettings& s) {
        s.origin = {300, 200};
        s.shapeSize = {240, 120};
        s.rotation = 0.7f;
    });
    const GuideLimit ellipse = determineGuideDirectionLimit(state, guideInputs({{500, 260}, {0, 0}}), worldToSurface);
    state.guideType = DrawingGuideType::rectangle;
    state.updateSelectedGuideSettings([](DrawingGuideSettings& s) {
        s.origin = {300, 200};
        s.shapeSize = {240, 120};
        s.rotation = -0.5f;
    });
    const GuideLimit rectangle = determineGuideDirectionLimit(state, guideInputs({{500, 260}, {0, 0}}), worldToSurface);

    // The fixed seed gives the same generator sequence on each run, so a failing position can be
    // reproduced with the same standard library.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-100, 1100);
    for (int i = 0; i < 500; ++i) {
        const Float2 p{coordinate(random), coordinate(random)};
        {
            const auto& l = std::get<GuideLimit::Line>(line.value);
            const Float2 q = remapPositionToGuide(p, line);
            // The unit normal of the line. The division is needed because the direction carries
            // the surface's scale of 1.5 and is not unit length; without it the dot product below
            // would not be a distance.
            const Float2 n = Float2{-l.direction.y, l.direction.x} / length(l.direction);
            EXPECT_NEAR(dot(q - l.origin, n), 0, 0.01f);
            expectPointNear(remapPositionToGuide(q, line), q, 0.01f);
        }
        {
            const auto& e = std::get<GuideLimit::Ellipse>(ellipse.value);
            const Float2 q = remapPositionToGuide(p, ellipse);
            // This transform takes the ellipse to the circle of radius 1 around zero, so a length
            // of 1 means on the outline, whatever the rotation and proportions.
            EXPECT_NEAR(length(e.surfaceToUnitCircle * q), 1, 1e-4f);
            expectPointNear(remapPositionToGuide(q, ellipse), q, 0.01f);
        }
        {
            const auto& r = std::get<GuideLimit::Rectangle>(rectangle.value);
            const Float2 q = remapPositionToGuide(p, rectangle);
            // In the rectangle's own frame the centre is zero and the sides are parallel to the
            // axes. Taking absolute values folds the four quarters into one, so a single
            // comparison covers all sides.
            const Float2 local = abs(r.surfaceToRectangle * q);
            // On the outline: on one of the sides, within the other.
            const Float2 half = r.size / 2;
            // The larger ratio being 1 says both things at once: one coordinate is on its side and
            // the other does not go past its own. For half sizes (100, 50), the point (83.33, 50)
            // gives 0.83 and 1.
            EXPECT_NEAR(std::max(local.x / half.x, local.y / half.y), 1, 1e-4f);
            expectPointNear(remapPositionToGuide(q, rectangle), q, 0.01f);
        }
    }
}

// Index 0 is the first copy, not the stroke itself, and the expected point is where that copy of
// (110, 120) lands in the world.
struct SymmetryCase {
    const char* label;
    SymmetryDrawingGuideMode mode;
    bool rotationSymmetry;
    int64_t index;
    Float2 expected;
};

TEST(DrawingGuides, SymmetryCopiesMirrorAndTurnAboutTheAxes) {
    // The point is (10, 20) from the centre, and a rotation of a quarter turn stands the first
    // axis upright. Mirroring in it gives (-10, 20), thus (90, 120); the half turn gives (90, 80);
    // mirroring in the level axis gives (110, 80). The octagon's 45 degree turn takes (10, 20) to
    // (-7.07, 21.21), thus (92.93, 121.21).
    const SymmetryCase cases[] = {
        {"mirror", SymmetryDrawingGuideMode::mirror, false, 0, {90, 120}},
        {"mirror with rotation: the half turn", SymmetryDrawingGuideMode::mirror, true, 0, {90, 80}},
        {"quadrant 0", SymmetryDrawingGuideMode::quadrant, false, 0, {90, 120}},
        {"quadrant 1", SymmetryDrawingGuideMode::quadrant, false, 1, {90, 80}},
        {"quadrant 2", SymmetryDrawingGuideMode::quadrant, false, 2, {110, 80}},
        {"octagon with rotation, 45 degrees", SymmetryDrawingGuideMode::octagon, true, 0, {92.93f, 121.21f}},
    };
    for (const SymmetryCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Read whatever guide is selected.
        GuidesAndRulerState state(Float2{200, 200});
        state.guideType = DrawingGuideType::grid;
        state.settingsOf(DrawingGuideType::symmetry).origin = {100, 100};
        state.settingsOf(DrawingGuideType::symmetry).rotation = std::numbers::pi_v<float> / 2;
        state.settingsOf(DrawingGuideType::symmetry).symmetryMode = c.mode;
        state.settingsOf(DrawingGuideType::symmetry).rotationSymmetry = c.rotationSymmetry;
        expectPointNear(determineSymmetryTransform(state, c.index, AffineTransform::identity) * Float2{110, 120},
                   c.expected);
        // On a surface that is the world scaled and moved, the copy is the same picture.
        const AffineTransform worldToSurface{2, 0, 0, 2, 10, 20};
        // The transform takes surface points to surface points, so the point is carried onto the
        // surface first. (110, 120) becomes (230, 260), and its mirror copy must land at (190,
        // 260), which is (90, 120) carried over. The tolerance doubles with the scale.
        expectPointNear(determineSymmetryTransform(state, c.index, worldToSurface) * (worldToSurface * Float2{110, 120}),
                   worldToSurface * c.expected, 0.02f);
    }
}

TEST(DrawingGuides, SymmetryCopiesAreDistinctIsometriesFixingTheCentre) {
    const AffineTransform worldToSurface = AffineTransform{0.5f, 0, 0, 0.5f, -30, 12};
    for (const SymmetryDrawingGuideMode mode :
         {SymmetryDrawingGuideMode::mirror, SymmetryDrawingGuideMode::quadrant, SymmetryDrawingGuideMode::octagon}) {
        for (const bool rotation : {false, true}) {
            SCOPED_TRACE(std::to_string(axisCount(mode)) + (rotation ? " axes, turned" : " axes, mirrored"));
            GuidesAndRulerState state(Float2{400, 400});
            // A reference into the state, so the writes below are what the transforms are computed
            // from, and the centre check can read the same origin.
            DrawingGuideSettings& s = state.settingsOf(DrawingGuideType::symmetry);
            s.origin = {123, 77};
            s.rotation = 0.3f;
            s.symmetryMode = mode;
            s.rotationSymmetry = rotation;
            // With n axes there are 2n pictures counting the stroke itself. Two axes leave three
            // copies, the indexes 0 to 2 used in the quadrant rows above.
            const int64_t copies = 2 * axisCount(mode) - 1;
            // The probe point must not lie on an axis, or its mirror image would coincide with it
            // and the final check would fail. It is (27, 13) from the centre, at about 25.7
            // degrees, while the first axis is at 17.2.
            std::vector<Float2> images{worldToSurface * Float2{150, 90}};
            for (int64_t i = 0; i < copies; ++i) {
                const AffineTransform t = determineSymmetryTransform(state, i, worldToSurface);
                // Distances are kept, the centre stays, mirrors flip the orientation.
                const Float2 a = worldToSurface * Float2{10, 20}, b = worldToSurface * Float2{250, -40};
                // Both distances are measured on the surface, so its scale of 0.5 must cancel out
                // within the transform.
                EXPECT_NEAR(distance(t * a, t * b), distance(a, b), 1e-3f);
                expectPointNear(t * (worldToSurface * s.origin), worldToSurface * s.origin, 1e-3f);
                const float det = t.a * t.d - t.b * t.c;
                // The determinant is -1 for a mirror and 1 for a turn. Without rotation symmetry
                // the even indexes are mirrors and the odd ones turns; with it, all copies are
                // turns.
                EXPECT_NEAR(det, !rotation && i % 2 == 0 ? -1 : 1, 1e-4f);
                // Each copy is made from the original point, not from the previous copy: the
                // transforms are independent and are not meant to be chained.
                images.push_back(t * images.front());
            }
            // The stroke and its copies are all different pictures.
            for (size_t i = 0; i < images.size(); ++i)
                for (size_t j = i + 1; j < images.size(); ++j) EXPECT_GT(distance(images[i], images[j]), 0.1f);
        }
    }
}

}  // namespace
}  // namespace pemlark
