// Recognition of held strokes as lines, curves, polylines and ellipses, and the editing of a
// recognised shape, on synthetic strokes whose screen positions equal their positions.
#include "engine/tools/brush/AutoShape.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// Builds pen strokes from a few generators, runs them through AutoShape::recognize, and checks
// which kind comes back, where its control points lie and what samples and forces it regenerates.
// The editing tests start from a recognised shape, then change it in place with followPencil,
// moveControlPoint or apply, and compare it with values copied before the call. The last tests
// call makeInputs, parameterAngle and fitShape on input whose results can be worked out by hand.
// Tests share no mutable state; each one builds its own strokes.
constexpr float PI = 3.14159265f;

// The tilt angles are constant, so a regenerated sample can be compared with any sample of the
// stroke. The default force of 0.5 is the mean that the line test expects in avgForce.
PencilInput sampleAt(Float2 p, double t, float force = 0.5f) {
    PencilInput s;
    s.position = p;
    s.screenPosition = p;
    s.force = force;
    s.altitude = 1.2f;
    s.azimuth = 0.3f;
    s.type = ui::TouchType::pencil;
    s.timestamp = t;
    return s;
}

// Samples along the polyline through the points, `per` per segment, the last point included.
std::vector<PencilInput> polylineStroke(const std::vector<Float2>& points, int per) {
    // Each segment stops one step short of its end, so an inner vertex appears once, as the start
    // of the next segment. Five points at 100 per segment give 401 samples, timed 0 to 4.00.
    std::vector<PencilInput> out;
    for (size_t i = 0; i + 1 < points.size(); ++i)
        for (int k = 0; k < per; ++k)
            out.push_back(sampleAt(points[i] + (points[i + 1] - points[i]) * (float(k) / float(per)), double(out.size()) * 0.01));
    // Reads back() unconditionally, so the list needs at least one point; a single point gives a
    // one-sample stroke.
    out.push_back(sampleAt(points.back(), double(out.size()) * 0.01));
    return out;
}

// count + 1 samples around the centre from angle `from` to `to`.
std::vector<PencilInput> arcStroke(Float2 center, float radius, float from, float to, int count) {
    std::vector<PencilInput> out;
    for (int k = 0; k <= count; ++k) {
        // An end angle below the start runs the arc backwards, which is how the direction tests
        // get their reversed stroke. The count must be above zero: with 0 the only sample would
        // divide zero by zero and be NaN.
        const float a = from + (to - from) * float(k) / float(count);
        out.push_back(sampleAt(center + Float2{std::cos(a), std::sin(a)} * radius, double(k) * 0.01));
    }
    return out;
}

// Passed as the transform wherever a test has no screen scaling of its own, so expected
// coordinates need no conversion.
const AffineTransform IDENTITY = AffineTransform::identity;

// The tolerance applies to each axis separately, so a tolerance of 15 accepts a point up to about
// 21 away diagonally. NaN fails the comparison, which the collapsing tests rely on.
void expectNear(Float2 a, Float2 b, float tolerance = 0.01f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

TEST(AutoShapeRecognitionTest, KindAndSampleCountsOfTypicalStrokes) {
    struct Case {
        std::string name;
        std::vector<PencilInput> stroke;
        // Empty means that recognition must return nothing at all.
        std::optional<AutoShape::ShapeType> type;
        size_t samples;  // 0: not checked
    };
    std::vector<PencilInput> bow;
    for (int k = 0; k <= 100; ++k) {
        const float x = float(k) * 2;
        // The chord is 200 long and the sine peaks at k = 50, so the bow rises 0.2 * 200 = 40
        // above it.
        bow.push_back(sampleAt({x, 0.2f * 200 * std::sin(PI * float(k) / 100)}, k * 0.01));
    }
    std::vector<PencilInput> nearlyStraight;
    // The even samples, both ends included, lie at y = -5 and the odd ones at 5. The chord is 300
    // long and the largest deviation 10, well within a tenth of it (30).
    for (int k = 0; k <= 100; ++k) nearlyStraight.push_back(sampleAt({float(k) * 3, (k % 2 ? 1.0f : -1.0f) * 5}, k * 0.01));
    const std::vector<Case> cases{
        {"one sample", {sampleAt({3, 4}, 0)}, std::nullopt, 0},
        {"two samples", {sampleAt({0, 0}, 0), sampleAt({50, 80}, 0.1)}, AutoShape::ShapeType::line, 101},
        {"all at one point", std::vector<PencilInput>(30, sampleAt({7, 7}, 0)), AutoShape::ShapeType::line, 101},
        {"within a tenth of the chord", nearlyStraight, AutoShape::ShapeType::line, 101},
        {"bow of a fifth of the chord", bow, AutoShape::ShapeType::curve, 2001},
        {"circle", arcStroke({300, 300}, 100, 0, 2 * PI, 600), AutoShape::ShapeType::ellipse, 0},
        {"square closing near its start", polylineStroke({{0, 0}, {200, 0}, {200, 200}, {0, 200}, {0, 5}}, 100),
         AutoShape::ShapeType::polyline, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AutoShape> shape = AutoShape::recognize(c.stroke, IDENTITY);
        // Fatal on purpose: after it, an empty shape can only belong to a case that expects none,
        // so the skip below hides no failure.
        ASSERT_EQ(shape.has_value(), c.type.has_value());
        if (!shape) continue;
        EXPECT_EQ(shape->type, *c.type);
        if (c.samples) EXPECT_EQ(shape->inputs.inputs.size(), c.samples);
        EXPECT_FALSE(shape->inputs.predictedInputs.has_value());
        // One force per drawn sample, not per regenerated one: the two-sample line holds 2 forces
        // beside its 101 inputs.
        EXPECT_EQ(shape->forces.size(), c.stroke.size());
        EXPECT_EQ(shape->lastInput, c.stroke.back());
    }
}

TEST(AutoShapeRecognitionTest, LineKeepsItsEndsAndTheStrokeAngles) {
    std::vector<PencilInput> stroke = polylineStroke({{10, 10}, {110, 60}}, 40);
    const std::optional<AutoShape> shape = AutoShape::recognize(stroke, IDENTITY);
    ASSERT_TRUE(shape);
    ASSERT_EQ(shape->controlPoints.size(), 2u);
    // Compared exactly: a line's ends are the drawn end positions themselves, not points of a
    // fitted line.
    EXPECT_EQ(shape->controlPoints[0], stroke.front().position);
    EXPECT_EQ(shape->controlPoints[1], stroke.back().position);
    EXPECT_EQ(shape->inputs.inputs.front().position, stroke.front().position);
    EXPECT_EQ(shape->inputs.inputs.back().position, stroke.back().position);
    EXPECT_EQ(shape->inputs.inputs.front().altitude, stroke.front().altitude);
    EXPECT_NEAR(shape->avgForce, 0.5f, 1e-5f);
}

TEST(AutoShapeRecognitionTest, CurveMiddleIsTheLengthWeightedMeanSample) {
    // Slow at the start (short steps), fast later: the weighted middle lies past the middle index.
    std::vector<PencilInput> stroke;
    float x = 0;
    for (int k = 0; k <= 120; ++k) {
        stroke.push_back(sampleAt({x, 0}, k * 0.01));
        // The step is added after the sample is stored, so samples 0 to 60 lie 1 apart and the
        // later ones 3 apart.
        x += k < 60 ? 1.0f : 3.0f;
    }
    // The loop ends with x one step past the last sample: 60 * 1 + 61 * 3 = 243, while the last
    // sample is at 240.
    const float chord = x - 3;
    // Done in a second pass because the height needs the final chord. The screen position is bent
    // as well, since the expected middle below is weighted by screen lengths.
    for (PencilInput& s : stroke) s.position.y = s.screenPosition.y = 0.25f * chord * std::sin(PI * s.position.x / chord);
    const std::optional<AutoShape> shape = AutoShape::recognize(stroke, IDENTITY);
    ASSERT_TRUE(shape);
    ASSERT_EQ(shape->type, AutoShape::ShapeType::curve);
    double total = 0, weighted = 0;
    for (size_t k = 1; k < stroke.size(); ++k) {
        // Each index counts by the length of the step that leads to it. On the x steps alone this
        // gives (1830 + 16290) / 240 = 75.5, where an unweighted mean would give 60.
        const double z = std::hypot(stroke[k].screenPosition.x - stroke[k - 1].screenPosition.x,
                                    stroke[k].screenPosition.y - stroke[k - 1].screenPosition.y);
        total += z;
        weighted += double(k) * z;
    }
    // Truncated, not rounded, to give the index of a real sample; the control point must equal
    // that sample exactly.
    const size_t middle = size_t(weighted / total);
    EXPECT_GT(middle, 60u);
    EXPECT_EQ(shape->controlPoints[1], stroke[middle].position);
    // Fatal because both halves are dereferenced next.
    ASSERT_TRUE(shape->curve1 && shape->curve2);
    EXPECT_EQ(shape->curve1->p3, shape->curve2->p0);
    // The tangent at the joint is parallel to the chord.
    EXPECT_NEAR(shape->curve1->p2.y, shape->curve1->p3.y, 1e-3f);
    // The chord lies along the x axis, so a handle at the same y as the joint is parallel to it.
    EXPECT_NEAR(shape->curve2->p1.y, shape->curve2->p0.y, 1e-3f);
}

TEST(AutoShapeRecognitionTest, TwoSidedStrokesAreNeverCurves) {
    // An S of one smooth sweep each way: no corners, so an ellipse.
    std::vector<PencilInput> s;
    for (int k = 0; k <= 400; ++k) {
        const float t = float(k) / 400;
        // Each sweep is 60 high on a chord of 300, a fifth, the same proportion as the bow that is
        // recognised as a curve. What differs is that this stroke leaves the chord on both sides.
        s.push_back(sampleAt({t * 300, 60 * std::sin(2 * PI * t)}, k * 0.01));
    }
    const std::optional<AutoShape> shape = AutoShape::recognize(s, IDENTITY);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->type, AutoShape::ShapeType::ellipse);
    // A zig-zag of straight runs has corners and follows them: a polyline.
    const std::optional<AutoShape> zig =
        AutoShape::recognize(polylineStroke({{0, 0}, {100, 80}, {200, -80}, {300, 0}}, 60), IDENTITY);
    ASSERT_TRUE(zig);
    EXPECT_EQ(zig->type, AutoShape::ShapeType::polyline);
    EXPECT_FALSE(zig->isClosedPolyline);
    ASSERT_TRUE(zig->corners);
    // The two ends count as corners along with the two turns, so there are three segments, each
    // with 101 samples of its own.
    EXPECT_EQ(zig->corners->size(), 4u);
    EXPECT_EQ(zig->inputs.inputs.size(), 101u * 3);
}

TEST(AutoShapeRecognitionTest, SquareClosesOntoItsFirstVertex) {
    const std::optional<AutoShape> shape =
        AutoShape::recognize(polylineStroke({{0, 0}, {200, 0}, {200, 200}, {0, 200}, {0, 5}}, 100), IDENTITY);
    ASSERT_TRUE(shape);
    ASSERT_EQ(shape->type, AutoShape::ShapeType::polyline);
    EXPECT_TRUE(shape->isClosedPolyline);
    // Four vertices plus the first one repeated at the end. Editing has to keep the two copies
    // equal or the outline would open.
    ASSERT_EQ(shape->controlPoints.size(), 5u);
    EXPECT_EQ(shape->controlPoints.front(), shape->controlPoints.back());
    // The stroke has a sample every 2 units along this side, so 15 leaves room for a vertex
    // several samples away from the true corner.
    expectNear(shape->controlPoints[2], {200, 200}, 15);
    expectNear(shape->initialAABBCenter, {100, 100}, 15);
    const std::optional<Path::Subpath> fit = shape->fitShape();
    ASSERT_TRUE(fit);
    EXPECT_TRUE(fit->closed);
    // The path leaves out the repeated vertex; its closed flag stands for the last side.
    EXPECT_EQ(fit->controlPoints.size(), 4u);

    // Ending 45 points from the start leaves it open.
    const std::optional<AutoShape> open =
        AutoShape::recognize(polylineStroke({{0, 0}, {200, 0}, {200, 200}, {0, 200}, {0, 45}}, 100), IDENTITY);
    ASSERT_TRUE(open);
    ASSERT_EQ(open->type, AutoShape::ShapeType::polyline);
    EXPECT_FALSE(open->isClosedPolyline);
    EXPECT_NE(open->controlPoints.front(), open->controlPoints.back());
    EXPECT_FALSE(open->fitShape()->closed);
}

TEST(AutoShapeRecognitionTest, CornerNeedsSixteenSamplesOnEachSideAndSpacing) {
    // A turn 10 samples from the start is no corner; the stroke bulges one way only: a curve.
    const std::optional<AutoShape> early = AutoShape::recognize(polylineStroke({{0, 0}, {0, 10}, {400, 10}}, 10), IDENTITY);
    ASSERT_TRUE(early);
    // The kind is left open between the two; what matters is that the early turn does not produce
    // a polyline.
    EXPECT_TRUE(early->type == AutoShape::ShapeType::line || early->type == AutoShape::ShapeType::curve);
    // Two sharp turns 10 points apart: only the first becomes a vertex.
    const std::optional<AutoShape> close =
        AutoShape::recognize(polylineStroke({{0, 0}, {200, 0}, {200, 10}, {0, 10}, {0, 200}, {150, 200}}, 40), IDENTITY);
    ASSERT_TRUE(close);
    // Corners are read only when the result is a polyline. Both turns, at (200, 0) and (200, 10),
    // fall inside the counted box, so keeping both would give 2.
    if (close->type == AutoShape::ShapeType::polyline) {
        int near200 = 0;
        for (const PencilInput& v : *close->corners)
            if (std::abs(v.position.x - 200) < 30 && v.position.y < 30) ++near200;
        EXPECT_LE(near200, 1);
    }
}

TEST(AutoShapeRecognitionTest, EllipseCoverageAndDirection) {
    const std::optional<AutoShape> circle = AutoShape::recognize(arcStroke({0, 0}, 100, 0, 2 * PI, 600), IDENTITY);
    ASSERT_TRUE(circle && circle->ellipse);
    // A missing end angle is what marks a complete ellipse; the half circles below must have one.
    EXPECT_FALSE(circle->ellipse->endAngle.has_value());
    EXPECT_TRUE(circle->ellipse->positiveDirection);
    expectNear(circle->ellipse->center, {0, 0}, 0.5f);
    // A closed ellipse runs once around: 201 samples of the angular step.
    EXPECT_EQ(circle->inputs.inputs.size(), 201u);
    for (const PencilInput& s : circle->inputs.inputs) EXPECT_NEAR(length(s.position - circle->ellipse->center), 100, 1.5f);

    const std::optional<AutoShape> ccw = AutoShape::recognize(arcStroke({0, 0}, 100, 0, PI, 400), IDENTITY);
    ASSERT_TRUE(ccw && ccw->ellipse);
    EXPECT_EQ(ccw->type, AutoShape::ShapeType::ellipse);
    EXPECT_TRUE(ccw->ellipse->endAngle.has_value());
    EXPECT_TRUE(ccw->ellipse->positiveDirection);
    // The same half circle drawn with falling angles: it is still an open arc, and only the
    // direction flag changes.
    const std::optional<AutoShape> cw = AutoShape::recognize(arcStroke({0, 0}, 100, PI, 0, 400), IDENTITY);
    ASSERT_TRUE(cw && cw->ellipse);
    EXPECT_TRUE(cw->ellipse->endAngle.has_value());
    EXPECT_FALSE(cw->ellipse->positiveDirection);
    // The synthetic arc starts and ends on the fitted ellipse in the directions of the stroke's
    // ends from the centre.
    const Float2 c = ccw->ellipse->center;
    for (const auto& [synthetic, drawn] : {std::pair{ccw->inputs.inputs.front().position, Float2{100, 0}},
                                           std::pair{ccw->inputs.inputs.back().position, Float2{-100, 0}}}) {
        // The cross product of unit vectors is the sine of the angle between them. A step of a
        // 201-sample turn is 2 * PI / 200, about 0.031, so 0.05 allows one step but not two.
        EXPECT_NEAR(cross(normalize(synthetic - c), normalize(drawn - c)), 0, 0.05f);  // within one angular step
        // The cross product is also zero for opposite directions; the positive dot product rules
        // out an end on the far side.
        EXPECT_GT(dot(synthetic - c, drawn - c), 0);
    }
}

TEST(AutoShapeRecognitionTest, PressureIsSpreadByScreenLength) {
    // Half the samples crowd the first quarter of the length at force 0.2; the rest spread over
    // the other three quarters at 0.8.
    std::vector<PencilInput> stroke;
    float x = 0;
    for (int k = 0; k < 200; ++k) {
        stroke.push_back(sampleAt({x, 0}, k * 0.01, k < 100 ? 0.2f : 0.8f));
        x += k < 100 ? 1.0f : 3.0f;
    }
    const std::optional<AutoShape> shape = AutoShape::recognize(stroke, IDENTITY);
    ASSERT_TRUE(shape);
    // Entries stand at even distances along the length, as makeInputs reads them. Of 397 units,
    // entry 20 of 200 falls near 40, before the force changes around 100, while entries 120 and
    // 180 fall near 239 and 359, after it.
    EXPECT_NEAR(shape->forces[20], 0.2f, 0.02f);
    EXPECT_NEAR(shape->forces[120], 0.8f, 0.02f);
    EXPECT_NEAR(shape->forces[180], 0.8f, 0.02f);
}

TEST(AutoShapeRecognitionTest, NonFiniteGeometryGivesNoShape) {
    // A circle with one sample on its box's centre: no minor axis.
    std::vector<PencilInput> circle = arcStroke({0, 0}, 100, 0, 2 * PI, 600);
    // The box is measured from the samples instead of taken as (0, 0), because rounding in the
    // sines and cosines could move its centre slightly and the extra sample has to hit it.
    Float2 lo = circle[0].position, hi = lo;
    for (const PencilInput& s : circle) {
        lo = min(lo, s.position);
        hi = max(hi, s.position);
    }
    // The inserted point lies inside the box, so the box and its centre stay as measured.
    circle.insert(circle.begin() + 300, sampleAt((lo + hi) * 0.5f, 3.0));
    EXPECT_FALSE(AutoShape::recognize(circle, IDENTITY).has_value());

    // Seeded strokes full of repeated and collapsed points: whatever comes back is finite.
    uint32_t seed = 1234567890;
    const auto next = [&seed] {
        // Unsigned arithmetic wraps, and the seed is fixed, so every run draws the same strokes
        // and a reported trial number can be reproduced. The shift drops the low bits, which
        // repeat after short periods in a generator of this kind.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<PencilInput> stroke;
        const int n = 2 + int(next() % 120);
        // Braces evaluate their items from left to right, so x is always drawn before y; with
        // parentheses the order would be up to the compiler and the strokes could differ.
        Float2 p{float(next() % 5), float(next() % 5)};
        for (int k = 0; k < n; ++k) {
            // The point jumps about one time in three and otherwise stays, giving runs of repeated
            // samples. Jumps land on a grid of 25 points 20 apart, so strokes often return to the
            // same place.
            if (next() % 3 == 0) p = Float2{float(next() % 5) * 20, float(next() % 5) * 20};
            stroke.push_back(sampleAt(p, k * 0.01, float(next() % 100) / 100));
        }
        const std::optional<AutoShape> shape = AutoShape::recognize(stroke, IDENTITY);
        // Refusing a degenerate stroke is an accepted result; only a returned shape has to be
        // finite and have samples.
        if (!shape) continue;
        EXPECT_TRUE(shape->isFinite()) << "trial " << trial;
        EXPECT_FALSE(shape->inputs.inputs.empty()) << "trial " << trial;
        if (const std::optional<Path::Subpath> fit = shape->fitShape())
            for (const PathControlPoint& point : fit->controlPoints)
                EXPECT_TRUE(std::isfinite(point.position.x) && std::isfinite(point.position.y)) << "trial " << trial;
    }

    // Samples that are not finite never reach the shape.
    std::vector<PencilInput> broken = polylineStroke({{0, 0}, {100, 0}}, 20);
    // Only the position is broken and the screen position stays finite, so a check of screen
    // coordinates alone would miss it.
    broken[5].position.x = NAN;
    const std::optional<AutoShape> shape = AutoShape::recognize(broken, IDENTITY);
    EXPECT_TRUE(!shape || shape->isFinite());
}

TEST(AutoShapeMakeInputsTest, SamplesPerSegmentForcesAndTimestamps) {
    std::vector<PencilInput> corners{sampleAt({0, 0}, 0), sampleAt({100, 0}, 1), sampleAt({100, 300}, 2)};
    // One corner makes no segment, so the result is empty.
    EXPECT_TRUE(AutoShape::makeInputs(std::span(corners).first(1), {}, 1).inputs.empty());
    // Five forces mark the quarters of the total length of 400. The first segment is 100 long, so
    // its end reads the second force.
    const std::vector<float> forces{0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    const PencilInputSet set = AutoShape::makeInputs(corners, forces, 0.9f);
    ASSERT_EQ(set.inputs.size(), 202u);
    // The shared corner opens the second segment too.
    EXPECT_EQ(set.inputs[100].position, set.inputs[101].position);
    EXPECT_FLOAT_EQ(set.inputs.front().force, 0.1f);
    EXPECT_FLOAT_EQ(set.inputs.back().force, 0.5f);
    EXPECT_FLOAT_EQ(set.inputs[100].force, forces[1]);  // a quarter of the length
    // Timestamps divide by the corner count: the first segment ends a third of the way.
    EXPECT_NEAR(set.inputs[100].timestamp, 1.0 / 3, 1e-6);
    // Without a force list, the fallback force given as the last argument is used.
    EXPECT_TRUE(AutoShape::makeInputs(corners, {}, 0.9f).inputs.front().force == 0.9f);
}

// The four polar angles lie one in each quadrant, so a plain arctangent, which covers only half a
// turn, would fail. For the 2 by 1 ellipse, (2 cos t, sin t) points at 45° when tan t = 2, so t is
// about 1.107.
TEST(AutoShapeMakeInputsTest, ParameterAngleQuadrants) {
    // A circle maps polar to parameter angles unchanged.
    for (float polar : {0.3f, 2.0f, 3.5f, 5.5f}) EXPECT_NEAR(AutoShape::parameterAngle(polar, 0, 1, 1), polar, 1e-4f);
    // Twice as wide as high: a point at 45° lies at parameter atan(2).
    EXPECT_NEAR(AutoShape::parameterAngle(PI / 4, 0, 2, 1), std::atan(2.0f), 1e-4f);
    // Turning the ellipse and the direction by the same amount leaves the parameter angle
    // unchanged.
    EXPECT_NEAR(AutoShape::parameterAngle(PI / 4 + 1, 1, 2, 1), std::atan(2.0f), 1e-4f);
}

// --- Editing -------------------------------------------------------------------------------------

AutoShape recognized(const std::vector<PencilInput>& stroke) {
    std::optional<AutoShape> shape = AutoShape::recognize(stroke, IDENTITY);
    // Fatal assertions can only be used in functions returning void, so this records the failure
    // and hands back a default shape, and the calling test carries on.
    if (!shape) ADD_FAILURE() << "no shape";
    return shape.value_or(AutoShape{});
}

TEST(AutoShapeEditingTest, FollowingMovesTheLineEndOnly) {
    AutoShape line = recognized(polylineStroke({{0, 0}, {100, 0}}, 30));
    // Copied before the edit, because following changes the samples in place.
    const Float2 start = line.inputs.inputs.front().position;
    line.followPencil(sampleAt({50, 80}, 5), false, IDENTITY);
    EXPECT_EQ(line.inputs.inputs.front().position, start);
    EXPECT_EQ(line.inputs.inputs.back().position, (Float2{50, 80}));
    EXPECT_EQ(line.controlPoints[1], (Float2{50, 80}));
    EXPECT_EQ(line.lastInput.position, (Float2{50, 80}));
}

TEST(AutoShapeEditingTest, FollowingTurnsAndScalesCurvesAboutTheirStart) {
    std::vector<PencilInput> bow;
    for (int k = 0; k <= 100; ++k) bow.push_back(sampleAt({float(k) * 2, 40 * std::sin(PI * float(k) / 100)}, k * 0.01));
    AutoShape curve = recognized(bow);
    ASSERT_EQ(curve.type, AutoShape::ShapeType::curve);
    const Float2 middle = curve.controlPoints[1];
    // The drawn end lies at (200, 0) from the start. A quarter turn takes (x, y) to (-y, x), and
    // the scale is 400 / 200 = 2, so a middle at (100, 40) would go to (-80, 200).
    curve.followPencil(sampleAt({0, 400}, 5), false, IDENTITY);  // end turned a quarter, twice as far
    expectNear(curve.controlPoints[2], {0, 400});
    expectNear(curve.controlPoints[1], Float2{-middle.y, middle.x} * 2, 0.05f);
    expectNear(curve.inputs.inputs.back().position, {0, 400}, 0.05f);
    expectNear(curve.inputs.inputs.front().position, {0, 0});
}

TEST(AutoShapeEditingTest, FollowingBackToThePivotShrinksAPolylineToAPoint) {
    AutoShape zig = recognized(polylineStroke({{0, 0}, {100, 80}, {200, -80}, {300, 0}}, 60));
    ASSERT_EQ(zig.type, AutoShape::ShapeType::polyline);
    const Float2 pivot = zig.corners->front().position;
    // The pencil on the pivot gives scale 0 and no direction to turn to; the points must still
    // collapse onto the pivot and not become NaN.
    zig.followPencil(sampleAt(pivot, 5), false, IDENTITY);
    for (Float2 p : zig.controlPoints) expectNear(p, pivot);
    for (const PencilInput& v : *zig.corners) expectNear(v.position, pivot);
}

TEST(AutoShapeEditingTest, SnapMakesRegularPolygonsAndCircles) {
    AutoShape square = recognized(polylineStroke({{0, 0}, {200, 0}, {200, 200}, {0, 200}, {0, 5}}, 100));
    ASSERT_TRUE(square.isClosedPolyline);
    const Float2 c = square.initialAABBCenter;
    const Float2 pencil = c + Float2{150, 0};
    square.followPencil(sampleAt(pencil, 5), true, IDENTITY);
    ASSERT_EQ(square.controlPoints.size(), 5u);
    expectNear(square.controlPoints[0], pencil);
    // The vertices continue in the drawn direction, a quarter turn apart for four sides, at the
    // pencil's distance of 150 from the centre.
    expectNear(square.controlPoints[1], c + Float2{0, 150});
    expectNear(square.controlPoints[4], square.controlPoints[0]);
    for (Float2 p : square.controlPoints) EXPECT_NEAR(distance(p, c), 150, 0.01f);

    // An open polyline ignores snap: the same follow with and without gives the same shape.
    AutoShape open = recognized(polylineStroke({{0, 0}, {100, 80}, {200, -80}, {300, 0}}, 60));
    // Copied before either follow, so both start from the same shape and can be compared exactly.
    AutoShape snapped = open;
    open.followPencil(sampleAt({250, 100}, 5), false, IDENTITY);
    snapped.followPencil(sampleAt({250, 100}, 5), true, IDENTITY);
    EXPECT_EQ(open.controlPoints, snapped.controlPoints);

    AutoShape ellipse = recognized(arcStroke({0, 0}, 100, 0, PI, 400));
    ASSERT_TRUE(ellipse.ellipse);
    const AutoShape::Ellipse before = *ellipse.ellipse;
    ellipse.followPencil(sampleAt(before.center + Float2{0, 70}, 5), true, IDENTITY);
    for (Float2 p : ellipse.controlPoints) EXPECT_NEAR(distance(p, before.center), 70, 0.01f);
    // Snapping changes the axes but not the angles, so a half circle stays half a circle.
    EXPECT_EQ(ellipse.ellipse->startAngle, before.startAngle);
    EXPECT_EQ(ellipse.ellipse->endAngle, before.endAngle);
}

TEST(AutoShapeEditingTest, DraggingControlPoints) {
    std::vector<PencilInput> bow;
    for (int k = 0; k <= 100; ++k) bow.push_back(sampleAt({float(k) * 2, 40 * std::sin(PI * float(k) / 100)}, k * 0.01));
    AutoShape curve = recognized(bow);
    const CubicBezier c1 = *curve.curve1, c2 = *curve.curve2;
    const Float2 delta{5, -7};
    // Moving the joint carries the handles on both sides along by the same offset; if they stayed
    // behind, the tangent there would break.
    curve.moveControlPoint(1, curve.controlPoints[1] + delta, IDENTITY);
    expectNear(curve.curve1->p2 - c1.p2, delta, 1e-4f);
    expectNear(curve.curve2->p1 - c2.p1, delta, 1e-4f);
    EXPECT_EQ(curve.curve1->p3, curve.curve2->p0);

    AutoShape square = recognized(polylineStroke({{0, 0}, {200, 0}, {200, 200}, {0, 200}, {0, 5}}, 100));
    square.moveControlPoint(0, {-20, -20}, IDENTITY);
    // Index 0 of a closed polyline is stored at both ends, so the last corner, control point and
    // sample must follow it.
    EXPECT_EQ(square.corners->back().position, (Float2{-20, -20}));
    EXPECT_EQ(square.controlPoints.back(), (Float2{-20, -20}));
    EXPECT_EQ(square.inputs.inputs.back().position, (Float2{-20, -20}));

    AutoShape ellipse = recognized(arcStroke({0, 0}, 100, 0, 2 * PI, 600));
    ASSERT_TRUE(ellipse.ellipse);
    const Float2 newEnd = ellipse.ellipse->majorAxisEnd + Float2{40, 30};
    // Index 2 is the end of the major axis. Its start stays fixed, so the centre moves to the new
    // midpoint and the minor axis has to turn to stay perpendicular.
    ellipse.moveControlPoint(2, newEnd, IDENTITY);
    const AutoShape::Ellipse& e = *ellipse.ellipse;
    expectNear(e.center, (e.majorAxisStart + newEnd) * 0.5f);
    expectNear((e.minorAxisStart + e.minorAxisEnd) * 0.5f, e.center, 0.02f);
    EXPECT_NEAR(dot(normalize(e.majorAxisEnd - e.majorAxisStart), normalize(e.minorAxisEnd - e.minorAxisStart)), 0, 1e-4f);

    // Indices outside the control points change nothing.
    const AutoShape unchanged = ellipse;
    // An ellipse has four control points, so 4 is the first index past the end.
    ellipse.moveControlPoint(4, {0, 0}, IDENTITY);
    ellipse.moveControlPoint(-1, {0, 0}, IDENTITY);
    EXPECT_EQ(ellipse.controlPoints, unchanged.controlPoints);
}

TEST(AutoShapeEditingTest, ApplyMovesSamplesAndScreenPositions) {
    AutoShape line = recognized(polylineStroke({{0, 0}, {100, 0}}, 30));
    const AffineTransform toScreen(2, 0, 0, 2, 0, 0);
    // Screen positions are derived from the moved positions: (100, 0) goes to (110, 20) and then,
    // doubled, to (220, 40).
    line.apply(AffineTransform(1, 0, 0, 1, 10, 20), toScreen);
    EXPECT_EQ(line.controlPoints[0], (Float2{10, 20}));
    EXPECT_EQ(line.inputs.inputs.back().position, (Float2{110, 20}));
    EXPECT_EQ(line.inputs.inputs.back().screenPosition, (Float2{220, 40}));
    EXPECT_EQ(line.lastInput.position, (Float2{110, 20}));
}

TEST(AutoShapeFitShapeTest, PathPointsPerKind) {
    AutoShape::Ellipse e;
    e.center = {0, 0};
    e.majorAxisEnd = {100, 0};
    e.majorAxisStart = {-100, 0};
    e.minorAxisStart = {0, 50};
    e.minorAxisEnd = {0, -50};
    AutoShape shape;
    shape.type = AutoShape::ShapeType::ellipse;
    // The kind alone is not enough: an ellipse shape without ellipse data has no path.
    EXPECT_FALSE(shape.fitShape().has_value());

    struct Case {
        std::string name;
        float start;
        std::optional<float> end;
        bool positive;
        size_t points;
        bool closed;
    };
    // An open arc is cut where it crosses a quarter and has one more point than it has pieces.
    // From 1.0 to 2.0 it crosses PI / 2, giving 2 pieces and 3 points; from 0.6 round to 0.5 it
    // crosses four quarters, giving 5 pieces and 6 points.
    const std::vector<Case> cases{
        {"closed", 0, std::nullopt, true, 4, true},
        {"within two quarters", 1.0f, 2.0f, true, 3, false},
        {"within one quarter", 0.2f, 1.2f, true, 2, false},
        {"almost a full turn", 0.6f, 0.5f, true, 6, false},
        {"the other way round", 2.0f, 1.0f, false, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e.startAngle = c.start;
        e.endAngle = c.end;
        e.positiveDirection = c.positive;
        shape.ellipse = e;
        const std::optional<Path::Subpath> fit = shape.fitShape();
        ASSERT_TRUE(fit);
        EXPECT_EQ(fit->controlPoints.size(), c.points);
        EXPECT_EQ(fit->closed, c.closed);
        if (c.closed) continue;
        // Ends on the ellipse near the parameter angles (the quarters are cut by curve parameter
        // or length, not by angle), with no outer handles.
        const float u = c.positive ? c.start : *c.end, v = c.positive ? *c.end : c.start;
        for (const auto& [point, angle] : {std::pair{fit->controlPoints.front().position, u},
                                           std::pair{fit->controlPoints.back().position, v}}) {
            // Dividing by the half axes turns the ellipse into a unit circle, where the direction
            // of the point is its parameter angle.
            const Float2 unit{point.x / 100, point.y / 50};
            EXPECT_NEAR(length(unit), 1, 0.002f);
            // The remainder folds the difference into half a turn either way, so angles a whole
            // turn apart count as equal.
            EXPECT_NEAR(std::remainder(std::atan2(unit.y, unit.x) - angle, 2 * PI), 0, 0.2f);
        }
        EXPECT_EQ(fit->controlPoints.front().inControl, Float2::zero);
        EXPECT_EQ(fit->controlPoints.back().outControl, Float2::zero);
    }
    // Rotated with the major axis.
    e.majorAxisEnd = {0, 100};
    e.majorAxisStart = {0, -100};
    e.endAngle.reset();
    shape.ellipse = e;
    // A closed path starts at the end of the major axis, so turning that axis moves the first
    // point from (100, 0) to (0, 100).
    expectNear(shape.fitShape()->controlPoints[0].position, {0, 100}, 0.01f);

    AutoShape line = recognized(polylineStroke({{0, 0}, {100, 0}}, 30));
    const std::optional<Path::Subpath> two = line.fitShape();
    ASSERT_TRUE(two);
    ASSERT_EQ(two->controlPoints.size(), 2u);
    EXPECT_FALSE(two->closed);
    EXPECT_EQ(two->controlPoints[1].position, (Float2{100, 0}));
}

}  // namespace
}  // namespace pemlark
