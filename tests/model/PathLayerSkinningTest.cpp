/*
 * Checks how bones deform a path layer, from the rule for a single control point up to whole
 * render data. Tables of cases feed hand-computed neighbours into the handle rules. Random paths
 * then go through `applySkinning`, which changes the path and both paints in place and is compared
 * with transforms worked out directly. The last tests drive a layer in a scene, where control runs
 * in a fixed order: evaluate, skin, then add smart bone actions, each step building on the render
 * data the previous one left. Small builders make the rigs, gradients and keyframes, and
 * comparisons use tolerances wherever float round-off is expected.
 */
#include "engine/model/layers/path/PathLayer.hpp"

#include "engine/model/renderdata/SkinningData.hpp"
#include "tests/testkit/PathLayerTestSupport.hpp"
#include "tests/testkit/RecordCheck.hpp"
#include "tests/model/PathTestSupport.hpp"
#include "tests/testkit/TestJson.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pemlark::path_layer_skinning_test {
namespace {

using test::g;
using BA = PathLayer::ControlPointBeforeAndAfterSkinning;
using Mode = InOutPathControlSkinningMode;
using RD = PathLayer::RenderData;

const Mode ALL_MODES[] = {Mode::legacySmooth, Mode::localized, Mode::smooth};

const char* modeName(Mode mode) {
    switch (mode) {
    case Mode::legacySmooth: return "legacySmooth";
    case Mode::localized: return "localized";
    case Mode::smooth: return "smooth";
    }
    return "";
}

// A bone from `at` along x with the given length.
Bone skinBone(Float2 at, float length = 100) {
    Bone bone;
    bone.bindPose = {at, 0, length};
    return bone;
}

// Matrices pair with bones by index, so both lists need the same length. The skinning-to-world
// pair keeps its defaults; a test that wants another skinning space sets both directions itself.
SkinningData skinRig(std::vector<Bone> bones, std::vector<AffineTransform> matrices, Mode mode = Mode::smooth) {
    SkinningData rig;
    // Reads the bones before they are moved into the rig below; after the move the list could be
    // empty and the longest scale would stay at its default.
    for (const Bone& b : bones) rig.longestBindPoseBoneScale = std::max(rig.longestBindPoseBoneScale, b.bindPose.scale);
    rig.bindPose = std::move(bones);
    rig.skinningMatrices = std::move(matrices);
    rig.inOutControlSkinningMode = mode;
    return rig;
}

AffineTransform translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
// Reads right to left: bring the centre to the origin, rotate, move back. A positive angle takes
// +x towards +y, so a quarter turn about the origin sends (10, 0) to (0, 10).
AffineTransform rotationAbout(float angle, Float2 centre) {
    const float c = std::cos(angle), s = std::sin(angle);
    return AffineTransform{1, 0, 0, 1, centre.x, centre.y} * AffineTransform{c, -s, s, c, 0, 0} *
           AffineTransform{1, 0, 0, 1, -centre.x, -centre.y};
}

// A point seen in skinning space equal to local space: before at `before`, after at `after`.
BA skinState(Float2 before, Float2 after, Float2 in = {}, Float2 out = {}) {
    return {{before, in, out}, before, {after, in, out}, after};
}

void expectNearPoint(Float2 actual, Float2 expected, float tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

// --- The handle rules ------------------------------------------------------------------------------

TEST(PathLayerSkinning, HandlesTurnAndStretchWithTheirNeighbours) {
    // The expected values follow one scheme: both handles turn by the mean of the neighbours'
    // turns, while each is stretched only by the distance ratio of the neighbour on its own side.
    // With the next point swung 90 degrees and the previous one still, both turn 45 degrees, so
    // (3, 1) becomes (1.414, 2.828). With a single neighbour its whole turn counts for both
    // handles, but the handle on the missing side keeps its length.
    struct Case {
        const char* name;
        std::optional<BA> previous;
        BA point;
        std::optional<BA> next;
        Float2 in, out;  // expected in both smooth rules
    };
    const Float2 in{-3, 1}, out{3, 1};
    const Case cases[] = {
        {"nothing moved", skinState({-10, 0}, {-10, 0}), skinState({0, 0}, {0, 0}, in, out),
         skinState({10, 0}, {10, 0}), in, out},
        {"everything moved by one offset", skinState({-10, 0}, {-5, 7}), skinState({0, 0}, {5, 7}, in, out),
         skinState({10, 0}, {15, 7}), in, out},
        {"the next point twice as far", skinState({-10, 0}, {-10, 0}), skinState({0, 0}, {0, 0}, in, out),
         skinState({10, 0}, {20, 0}), in, {6, 2}},
        {"both neighbours turned a quarter", skinState({-10, 0}, {0, -10}), skinState({0, 0}, {0, 0}, in, out),
         skinState({10, 0}, {0, 10}), {-1, -3}, {-1, 3}},
        {"the next point swung a quarter turn: half of it", skinState({-10, 0}, {-10, 0}),
         skinState({0, 0}, {0, 0}, in, out), skinState({10, 0}, {0, 10}), {-2.828427f, -1.414214f},
         {1.414214f, 2.828427f}},
        {"the first point of an open subpath follows its next", std::nullopt, skinState({0, 0}, {0, 0}, in, out),
         skinState({10, 0}, {0, 20}), {-1, -3}, {-2, 6}},
        {"the last point of an open subpath follows its previous", skinState({-10, 0}, {-20, 0}),
         skinState({0, 0}, {0, 0}, in, out), std::nullopt, {-6, 2}, out},
        {"no neighbours", std::nullopt, skinState({0, 0}, {4, 4}, in, out), std::nullopt, in, out},
        {"no handles", skinState({-10, 0}, {0, -10}), skinState({0, 0}, {1, 1}), skinState({10, 0}, {0, 10}), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null pointer stands for a missing neighbour, as at the ends of an open subpath.
        const BA* previous = c.previous ? &*c.previous : nullptr;
        const BA* next = c.next ? &*c.next : nullptr;
        // The rig's mode plays no part in choosing the rule here, because the two rule functions
        // are called directly; choosing by mode is covered by the cusp test.
        const SkinningData rig;
        for (const bool legacy : {true, false}) {
            SCOPED_TRACE(legacy ? "legacy" : "smooth");
            const PathControlPoint r =
                legacy ? PathLayer::updateInOutSkinningForLegacySmoothVectorSkinning(
                             previous, c.point, next, AffineTransform::identity, AffineTransform::identity, rig, {})
                       : PathLayer::updateInOutSkinningForSmoothVectorSkinning(
                             previous, c.point, next, AffineTransform::identity, AffineTransform::identity, rig, {});
            // Exact, since the rule must hand the already skinned anchor through and touch only
            // the handles. In the case without neighbours the anchor moves to (4, 4) and the
            // handles still stay as they were.
            EXPECT_EQ(r.position, c.point.afterSkinning.position);
            expectNearPoint(r.inControl, c.in, 1e-4f, "in");
            expectNearPoint(r.outControl, c.out, 1e-4f, "out");
        }
    }
}

// Smooth mode scales both handles by the angle left to a full reversal divided by 5 degrees, held
// between 0.1 and 1. With `foldedY` 0.3 the angle is atan(0.3 / 10) = 1.718 degrees, which gives
// 0.34367; with 0.0001 the quotient is far below the floor, so 0.1 applies; with 3 the angle is
// 16.7 degrees and nothing shrinks.
TEST(PathLayerSkinning, ANearCuspShortensTheHandlesOnlyInSmoothMode) {
    // A straight run whose next point the bones fold back towards the previous one.
    struct Case {
        const char* name;
        float foldedY;        // the next point lands at (−10, foldedY)
        float smoothFactor;   // the handles' shortening in smooth mode
    };
    const Case cases[] = {
        {"within 5 degrees of a reversal", 0.3f, 0.34367f},  // 1.72 degrees short of it
        {"all but reversed", 0.0001f, 0.1f},                 // never below a tenth
        {"a sharp corner, not a cusp", 3.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BA previous = skinState({-10, 0}, {-10, 0});
        const BA point = skinState({0, 0}, {0, 0}, {-3, 0}, {3, 0});
        const BA next = skinState({10, 0}, {-10, c.foldedY});
        // The out handle also stretches with its neighbour, whose distance grew from 10 to
        // hypot(10, foldedY). At 3 that is a factor of 1.044, far more than the tolerance, so it
        // has to be part of the expected length.
        const float nextStretch = std::hypot(10.0f, c.foldedY) / 10;
        for (const Mode mode : ALL_MODES) {
            SCOPED_TRACE(modeName(mode));
            SkinningData rig;
            rig.inOutControlSkinningMode = mode;
            // This entry point picks the rule from the rig's mode. Localized mode is held to the
            // same shortening as smooth here; legacySmooth alone keeps the full lengths.
            const PathControlPoint r = PathLayer::updateInOutSkinning(
                &previous, point, &next, AffineTransform::identity, AffineTransform::identity, rig, {});
            const float k = mode == Mode::legacySmooth ? 1 : c.smoothFactor;
            // Only lengths are compared: the fold also turns the handles, and the turn is covered
            // by the test above.
            EXPECT_NEAR(length(r.inControl), 3 * k, 1e-3);
            EXPECT_NEAR(length(r.outControl), 3 * k * nextStretch, 1e-3);
        }
    }
    // A corner that already was a cusp before skinning keeps its handles' lengths.
    const BA previous = skinState({-10, 0}, {-10, 0});
    const BA point = skinState({0, 0}, {0, 0}, {-3, 0}, {3, 0});
    // The corner is 1.15 degrees from a reversal before skinning and 1.72 after. Both lie within
    // the 5 degrees, so the bones did not create the cusp and the factor must stay 1.
    const BA next = skinState({-10, 0.2f}, {-10, 0.3f});
    const PathControlPoint r = PathLayer::updateInOutSkinningForSmoothVectorSkinning(
        &previous, point, &next, AffineTransform::identity, AffineTransform::identity, SkinningData{}, {});
    EXPECT_NEAR(length(r.inControl), 3, 1e-3);
}

// --- Skinning a path --------------------------------------------------------------------------------

// Bones spread over ±200 with a matrix each.
SkinningData skinRigOver(const std::vector<AffineTransform>& matrices, Mode mode) {
    std::vector<Bone> bones;
    // The divisor is held at 1 or more, so a single matrix gives one bone at -200 instead of
    // dividing zero by zero.
    for (size_t i = 0; i < matrices.size(); ++i)
        bones.push_back(skinBone({-200 + 400 * float(i) / float(std::max<size_t>(matrices.size() - 1, 1)), 0}, 60));
    return skinRig(std::move(bones), matrices, mode);
}

// The colours are fixed, so two gradients built here can differ only in their end points, which
// are what skinning moves.
Fill skinGradient(Float2 start, Float2 end) {
    GradientFill gradient;
    gradient.gradient.colors = {{RGBAColor{1, 0, 0, 1}, 0}, {RGBAColor{0, 0, 1, 1}, 1}};
    gradient.start = start;
    gradient.end = end;
    return Fill::gradient(gradient);
}

// The size checks are fatal so that the loops cannot index past the shorter list. A fatal check in
// a helper leaves only the helper, so the calling test carries on. Corner radii are compared
// exactly because skinning is expected to pass them through.
void expectPathsNear(const Path& actual, const Path& expected, float tolerance) {
    ASSERT_EQ(actual.subpaths.size(), expected.subpaths.size());
    for (size_t s = 0; s < actual.subpaths.size(); ++s) {
        ASSERT_EQ(actual.subpaths[s].controlPoints.size(), expected.subpaths[s].controlPoints.size());
        EXPECT_EQ(actual.subpaths[s].closed, expected.subpaths[s].closed);
        for (size_t k = 0; k < actual.subpaths[s].controlPoints.size(); ++k) {
            SCOPED_TRACE(::testing::Message() << "point " << s << "," << k);
            const PathControlPoint& a = actual.subpaths[s].controlPoints[k];
            const PathControlPoint& e = expected.subpaths[s].controlPoints[k];
            expectNearPoint(a.position, e.position, tolerance, "position");
            expectNearPoint(a.inControl, e.inControl, tolerance, "in");
            expectNearPoint(a.outControl, e.outControl, tolerance, "out");
        }
    }
    EXPECT_EQ(actual.cornerRadius, expected.cornerRadius);
}

// `expected` must hold a gradient, since only `actual` is checked before use. Colours and stops
// are not compared.
void expectGradientNear(const Fill& actual, const Fill& expected, float tolerance) {
    ASSERT_TRUE(actual.asGradient());
    expectNearPoint(actual.asGradient()->start, expected.asGradient()->start, tolerance, "start");
    expectNearPoint(actual.asGradient()->end, expected.asGradient()->end, tolerance, "end");
}

// Points pass from local space through the world into skinning space and back. With identity bones
// those conversions must cancel, which is why the layer transform is skewed and the skinning space
// is shifted: a mixed-up direction would show as an offset.
TEST(PathLayerSkinning, IdentityBonesChangeNothing) {
    test::PathRandom random(0x5c1d);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const Path path = test::randomPath(random, 150);
        const Fill fill = skinGradient(random.point(150), random.point(150));
        const Fill stroke = skinGradient(random.point(150), random.point(150));
        const AffineTransform localToWorld{1.5f, 0.3f, -0.2f, 0.8f, 12, -7};
        for (const Mode mode : ALL_MODES) {
            SCOPED_TRACE(modeName(mode));
            SkinningData rig = skinRigOver({AffineTransform::identity, AffineTransform::identity, AffineTransform::identity}, mode);
            // The two transforms have to be inverses of each other; the test sets both by hand.
            rig.skinningToWorld = translation(40, 30);
            rig.worldToSkinning = translation(-40, -30);
            // Works on copies, because `applySkinning` overwrites its arguments and the originals
            // are needed for the comparison and for the next mode.
            Path p = path;
            Fill f = fill, s = stroke;
            PathLayer::applySkinning(p, f, s, rig, std::nullopt, localToWorld, localToWorld.inverted());
            expectPathsNear(p, path, 2e-3f);
            expectGradientNear(f, fill, 2e-3f);
            expectGradientNear(s, stroke, 2e-3f);
        }
    }
}

// When every bone has the same matrix, the weights stop mattering and each point must follow that
// matrix exactly. This lets the expected path be computed without any weighting.
TEST(PathLayerSkinning, OneRigidMotionOfEveryBoneMovesThePathRigidly) {
    test::PathRandom random(0xb0e5);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        Path path = test::randomPath(random, 150);
        // Adds a subpath of one point in rounds 0, 5, 10 and so on, to cover a point that has no
        // neighbour on either side.
        if (round % 5 == 0) path.subpaths.push_back({{{random.point(150), random.point(30), random.point(30)}}, false});
        const Fill fill = skinGradient(random.point(150), random.point(150));
        const Fill stroke = skinGradient(random.point(150), random.point(150));
        const float angle = random.uniform(-3, 3);
        const AffineTransform motion = translation(random.uniform(-50, 50), random.uniform(-50, 50)) *
                                       rotationAbout(angle, random.point(100));
        const float scale = random.uniform(0.5f, 2);
        // The y scale is 1.5 times the x scale, so a motion that is rigid in skinning space is not
        // rigid in local space. Handles turned in local space by mistake would miss the expected
        // values.
        const AffineTransform localToWorld =
            translation(random.uniform(-20, 20), 5) * AffineTransform{scale, 0, 0, scale * 1.5f, 0, 0};
        const AffineTransform worldToLocal = localToWorld.inverted();
        const AffineTransform skinningToWorld = rotationAbout(0.4f, {10, 10});
        // The motion as the local space sees it.
        const AffineTransform localMotion = worldToLocal * skinningToWorld * motion * skinningToWorld.inverted() * localToWorld;
        Path expected = path;
        // Handles are offsets from their anchor, so they go through `transformVector` and take no
        // translation; the positions take the full transform.
        for (Path::Subpath& subpath : expected.subpaths)
            for (PathControlPoint& point : subpath.controlPoints)
                point = {localMotion * point.position, localMotion.transformVector(point.inControl),
                         localMotion.transformVector(point.outControl)};
        const auto movedGradient = [&](const Fill& paint) {
            return skinGradient(localMotion * paint.asGradient()->start, localMotion * paint.asGradient()->end);
        };
        for (const Mode mode : ALL_MODES) {
            SCOPED_TRACE(modeName(mode));
            SkinningData rig = skinRigOver({motion, motion, motion, motion}, mode);
            rig.skinningToWorld = skinningToWorld;
            rig.worldToSkinning = skinningToWorld.inverted();
            // Outside localized mode a lone point has no neighbour to re-aim its handles by.
            Path expectedInMode = expected;
            // Only the handles of lone points are put back to their unskinned values; the anchor
            // keeps its moved position. Localized mode is left out because it skins the handle
            // ends themselves, which needs no neighbour.
            for (size_t k = 0; k < path.subpaths.size(); ++k) {
                const auto& points = path.subpaths[k].controlPoints;
                if (points.size() != 1 || mode == Mode::localized) continue;
                expectedInMode.subpaths[k].controlPoints[0].inControl = points[0].inControl;
                expectedInMode.subpaths[k].controlPoints[0].outControl = points[0].outControl;
            }
            Path p = path;
            Fill f = fill, s = stroke;
            PathLayer::applySkinning(p, f, s, rig, std::nullopt, localToWorld, worldToLocal);
            expectPathsNear(p, expectedInMode, 0.02f);
            expectGradientNear(f, movedGradient(fill), 0.02f);
            expectGradientNear(s, movedGradient(stroke), 0.02f);
        }
    }
}

// One short bone at each of three corners far apart (their weights on each other's points are
// negligible), each moving its corner on its own.
const Float2 CORNERS[3] = {{0, 0}, {1000, 0}, {1000, 1000}};

// Starts with all bones still; a test replaces the matrix of the corner it wants to move and then
// asks for a rig in each mode.
struct CornerRig {
    std::vector<AffineTransform> matrices{AffineTransform::identity, AffineTransform::identity, AffineTransform::identity};

    SkinningData rig(Mode mode) const {
        return skinRig({skinBone(CORNERS[0], 10), skinBone(CORNERS[1], 10), skinBone(CORNERS[2], 10)}, matrices, mode);
    }
    // The same three corners either open or closed, so differences between the two results come
    // from the wrap-around alone.
    static Path path(bool closed) {
        Path p;
        p.subpaths = {{{{CORNERS[0], {-30, 10}, {30, -10}}, {CORNERS[1], {-30, 0}, {30, 0}}, {CORNERS[2], {0, -30}, {10, 30}}},
                       closed}};
        return p;
    }
};

TEST(PathLayerSkinning, OpenSubpathEndsFollowOneNeighbourAndClosedOnesWrap) {
    CornerRig corners;
    // The last corner goes from (1000, 1000) to (1000, 2000). Seen from the middle corner at
    // (1000, 0) its direction is unchanged and its distance doubles, so in the open path this is a
    // pure stretch without a turn.
    corners.matrices[2] = translation(0, 1000);  // the last corner moves to twice its distance from the middle one
    // Localized mode is left out because its handles follow the bones near their ends and not the
    // neighbouring points.
    for (const Mode mode : {Mode::legacySmooth, Mode::smooth}) {
        SCOPED_TRACE(modeName(mode));
        const Path before = CornerRig::path(false);
        Path open = before;
        // Default paints, needed only because the call takes them by reference; nothing is checked
        // on them.
        Fill fill, stroke;
        PathLayer::applySkinning(open, fill, stroke, corners.rig(mode), std::nullopt, AffineTransform::identity,
                                 AffineTransform::identity);
        const auto& o = open.subpaths[0].controlPoints;
        const auto& b = before.subpaths[0].controlPoints;
        expectNearPoint(o[2].position, {1000, 2000}, 1e-2f, "moved corner");
        // The first point's only neighbour did not move: its handles stay.
        expectNearPoint(o[0].inControl, b[0].inControl, 1e-3f, "first in");
        expectNearPoint(o[0].outControl, b[0].outControl, 1e-3f, "first out");
        // The last point's only neighbour lies in the same direction, twice as far.
        expectNearPoint(o[2].inControl, b[2].inControl * 2, 1e-2f, "last in");
        expectNearPoint(o[2].outControl, b[2].outControl, 1e-2f, "last out");

        Path closed = CornerRig::path(true);
        PathLayer::applySkinning(closed, fill, stroke, corners.rig(mode), std::nullopt, AffineTransform::identity,
                                 AffineTransform::identity);
        const auto& c = closed.subpaths[0].controlPoints;
        // Now the first point's previous neighbour (the moved corner) turns its handles, and the
        // last point sees the first as its next.
        EXPECT_GT(distance(c[0].outControl, b[0].outControl), 1);
        // In the open path this same handle did not change, so a difference here can only come
        // from the first point now acting as the next one.
        EXPECT_GT(distance(c[2].outControl, b[2].outControl), 1);
        // The length stays because the out handle is stretched by the middle corner, which kept
        // its distance; only the turn is shared with the previous side.
        EXPECT_NEAR(length(c[0].outControl) / length(b[0].outControl), 1, 1e-3);  // the next did not move
    }
}

// The handle is an offset, so its end lies at (50, 0) + (50, 1000) = (100, 1000), right at the tip
// of the second bone. That bone lifts the end to (100, 1050) while the anchor stays, which leaves
// an offset of (50, 1050). The other modes keep the handle, as a lone point has no neighbour.
TEST(PathLayerSkinning, LocalizedHandlesFollowTheBonesNearTheirEnds) {
    // The anchor sits on a still bone, its out handle reaches a bone 1000 away that moves up.
    const SkinningData base = skinRig({skinBone({0, 0}), skinBone({0, 1000})}, {AffineTransform::identity, translation(0, 50)});
    struct Case {
        const char* name;
        Mode mode;
        Float2 out;
    };
    const Case cases[] = {
        {"localized", Mode::localized, {50, 1050}},
        {"smooth: a single point only moves its anchor", Mode::smooth, {50, 1000}},
        {"legacySmooth: the same", Mode::legacySmooth, {50, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkinningData rig = base;
        rig.inOutControlSkinningMode = c.mode;
        Path path;
        path.subpaths = {{{{{50, 0}, {}, {50, 1000}}}, false}};
        Fill fill, stroke;
        PathLayer::applySkinning(path, fill, stroke, rig, std::nullopt, AffineTransform::identity,
                                 AffineTransform::identity);
        const PathControlPoint& p = path.subpaths[0].controlPoints[0];
        expectNearPoint(p.position, {50, 0}, 0.01f, "anchor");
        expectNearPoint(p.outControl, c.out, 0.05f, "out");
        // Exact on purpose: skinning a zero handle like any other end could leave a tiny one
        // through round-off.
        EXPECT_EQ(p.inControl, Float2{});  // no handle stays none
    }
}

// The two ends move together or not at all. In the second case the start sits right on the bone
// and could move by 5, but it has to stay because the end has no weight. The path point is also
// put out of reach, and the solid stroke must come through unchanged.
TEST(PathLayerSkinning, GradientsMoveOnlyWhenBothEndsAreWeighed) {
    const SkinningData rig = skinRig({skinBone({0, 0})}, {translation(5, 0)});
    struct Case {
        const char* name;
        Float2 start, end;
        Float2 expectedStart, expectedEnd;
    };
    // A point beyond 10^11 lies too far from every bone to have a weight.
    const Case cases[] = {
        {"both weighed", {0, 0}, {100, 0}, {5, 0}, {105, 0}},
        {"the end without weight", {0, 0}, {1e12f, 0}, {0, 0}, {1e12f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Path path;
        path.subpaths = {{{{{1e12f, 0}, {}, {}}}, false}};
        Fill fill = skinGradient(c.start, c.end);
        Fill stroke = Fill::color(RGBAColor{0, 1, 0, 1});
        PathLayer::applySkinning(path, fill, stroke, rig, std::nullopt, AffineTransform::identity,
                                 AffineTransform::identity);
        EXPECT_EQ(fill.asGradient()->start, c.expectedStart);
        EXPECT_EQ(fill.asGradient()->end, c.expectedEnd);
        EXPECT_EQ(stroke, Fill::color(RGBAColor{0, 1, 0, 1}));
        EXPECT_EQ(path.subpaths[0].controlPoints[0].position, (Float2{1e12f, 0}));  // unweighed: unchanged
    }
}

// --- The layer --------------------------------------------------------------------------------------

// A 100-square filled red and stroked with a gradient.
struct SkinnedPathScene : test::PathLayerScene {
    SkinnedPathScene() {
        layer->path.subpaths = {{{{{0, 0}, {}, {}}, {{100, 0}, {}, {}}, {{100, 100}, {}, {}}, {{0, 100}, {}, {}}}, true}};
        layer->fill = Fill::color(RGBAColor{1, 0, 0, 1});
        layer->strokeColor = skinGradient({0, 0}, {100, 0});
        layer->strokeWidth = 2;
    }
    RD skin(const SkinningData& rig) {
        return run(0, [&](LayerUpdateContext& c) { layer->updateSkinning(c, rig); });
    }
    RD act(const SkinningData& rig, const KeyframeData& keys, SmartBoneActionProgress progress) {
        return run(0, [&](LayerUpdateContext& c) { layer->updateFromBoneActions(c, rig, keys, progress); });
    }
};

// The shape the render data's fields give when rebuilt from scratch.
VectorShape skinRebuiltShape(RD d) {
    d.vectorShape.reset();
    d.updateVectorShape();
    return *d.vectorShape;
}

TEST(PathLayerSkinning, UpdateSkinningDeformsTheRenderDataInTheRigsSpaces) {
    SkinnedPathScene scene;
    // The key is subpath 0, point 1. A radius makes the layer carry corner information, which must
    // still be there after skinning.
    scene.layer->path.cornerRadius[{0, 1}] = 20;
    const RD evaluated = scene.update();
    // The parent doubles everything, so the bone's world offset of (10, 5) is (5, 2.5) in the
    // layer's own space.
    scene.placeUnder(AffineTransform{2, 0, 0, 2, 0, 0});
    // The rig lives 100 to the right of the world; its only bone moves everything by (10, 5).
    SkinningData rig = skinRig({skinBone({0, 0})}, {translation(10, 5)});
    // Only moves the bone's place in the world, to (100, 0). A translation is the same offset in
    // both spaces, so the expected result does not depend on this shift unless a conversion is
    // applied the wrong way.
    rig.skinningToWorld = translation(100, 0);
    rig.worldToSkinning = translation(-100, 0);
    const RD d = scene.skin(rig);

    Path expected = evaluated.path;
    for (PathControlPoint& p : expected.subpaths[0].controlPoints) p.position += Float2{5, 2.5f};  // half, in local space
    expectPathsNear(d.path, expected, 1e-3f);
    expectNearPoint(d.strokeColor.asGradient()->start, {5, 2.5f}, 1e-3f, "stroke gradient");
    // Skinning replaces `path` but must keep the unskinned one, because smart actions measure
    // their offsets from it.
    EXPECT_EQ(d.pathBeforeSkinningForSmartActions, evaluated.path);
    // The shape is that of the skinned fields, its stroke gradient included, under a new handle.
    EXPECT_EQ(*d.vectorShape, skinRebuiltShape(d));
    EXPECT_EQ(d.vectorShape->stroke->gradient, *d.strokeColor.asGradient());
    EXPECT_TRUE(d.cornerRadiusInfo);
    ASSERT_TRUE(d.gpuCacheHandle);
    EXPECT_NE(d.gpuCacheHandle, evaluated.gpuCacheHandle);
    EXPECT_EQ(scene.layer->path, evaluated.pathBeforeSkinningForSmartActions);  // the stored layer never changes
}

// A hidden layer and an empty path must keep even the cache handle. When the only bone names
// another layer, the geometry comes out the same but the shape is still rebuilt, so a new handle
// is expected.
TEST(PathLayerSkinning, UpdateSkinningLeavesAloneWhatItCannotDeform) {
    struct Case {
        const char* name;
        std::function<void(SkinnedPathScene&, SkinningData&)> prepare;
        bool rebuilds;  // the shape is rebuilt (to the same) under a new handle
    };
    const Case cases[] = {
        {"a hidden layer", [](SkinnedPathScene& s, SkinningData&) { s.layer->visible = false; }, false},
        {"an empty path", [](SkinnedPathScene& s, SkinningData&) { s.layer->path = Path{}; }, false},
        {"no bone binds the layer", [](SkinnedPathScene&, SkinningData& r) { r.bindPose[0].boundLayers = {g("other")}; },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkinnedPathScene scene;
        SkinningData rig = skinRig({skinBone({0, 0})}, {translation(10, 5)});
        // Runs before `update`, so that the data taken as the starting point already reflects the
        // changed layer and only the skinning step can cause a difference.
        c.prepare(scene, rig);
        const RD before = scene.update();
        const RD after = scene.skin(rig);
        EXPECT_EQ(after.path, before.path);
        EXPECT_EQ(after.vectorShape, before.vectorShape);
        EXPECT_EQ(after.gpuCacheHandle != before.gpuCacheHandle, c.rebuilds);
    }
}

KeyframeData skinActionKeys(std::vector<std::pair<KeyframeChannel, KeyframeChannelData>> channels) {
    KeyframeData keys;
    for (auto& [channel, data] : channels) keys.set(channel, std::move(data));
    return keys;
}

// Positions are absolute, one for each frame, and all easings are linear. Empty lists give a
// channel without keyframes, which one case uses on purpose.
KeyframeChannelData skinPositionKeys(std::vector<int64_t> frames, std::vector<Float2> positions) {
    std::vector<PathControlPoint> points;
    for (Float2 p : positions) points.push_back({p, {}, {}});
    // Sized from `frames` before the next statement moves that list away.
    std::vector<EasingCurve> easings(frames.size(), EasingCurve::linear());
    return {std::move(frames), std::move(easings), KeyframeValues{std::move(points)}};
}

// An action adds the keyed position minus the point's rest position, carried through the bones as
// a vector. Keyed at (110, 0) against a rest of (100, 0), the offset is (10, 0), and a quarter
// turn makes it (0, 10).
TEST(PathLayerSkinning, SmartActionsAddTheirOffsetThroughTheBones) {
    const KeyframeChannel point1 = KeyframeChannel::indexChannel2("cp", 0, 1);  // rests at (100, 0)
    struct Case {
        const char* name;
        AffineTransform bone;          // the only bone's skinning matrix
        AffineTransform parentToWorld;
        KeyframeData keys;
        SmartBoneActionProgress progress;
        Float2 expectedOffset;         // of point (0, 1), local
        bool applies = true;           // some channel applies: the shape is rebuilt
    };
    // The first progress value does not scale the offset: 0.5 still gives the full (10, 0). The
    // second is the frame to read: frame 5 between (100, 0) and (100, 20) gives (100, 10), an
    // offset of (0, 10). In the layer stretched by 2 along x, (10, 0) is (20, 0) in the world,
    // turns to (0, 20) and stays (0, 20) locally. A zero offset still counts as applied and
    // rebuilds the shape; bad indices, other channels, wrong value types and empty keyframes do
    // not.
    const Case cases[] = {
        {"still bones: the offset itself", AffineTransform::identity, AffineTransform::identity,
         skinActionKeys({{point1, skinPositionKeys({0}, {{110, 0}})}}), {0.5f, 0}, {10, 0}},
        {"read at the local frame, not the relative amount", AffineTransform::identity, AffineTransform::identity,
         skinActionKeys({{point1, skinPositionKeys({0, 10}, {{100, 0}, {100, 20}})}}), {1, 5}, {0, 10}},
        {"turned with the bones", rotationAbout(std::numbers::pi_v<float> / 2, {0, 0}), AffineTransform::identity,
         skinActionKeys({{point1, skinPositionKeys({0}, {{110, 0}})}}), {1, 0}, {0, 10}},
        {"turned in the layer's stretched space", rotationAbout(std::numbers::pi_v<float> / 2, {0, 0}),
         AffineTransform{2, 0, 0, 1, 0, 0}, skinActionKeys({{point1, skinPositionKeys({0}, {{110, 0}})}}), {1, 0},
         {0, 20}},
        {"at the rest position: nothing", translation(7, 7), AffineTransform::identity,
         skinActionKeys({{point1, skinPositionKeys({0}, {{100, 0}})}}), {1, 0}, {0, 0}},
        {"a point that does not exist", AffineTransform::identity, AffineTransform::identity,
         skinActionKeys({{KeyframeChannel::indexChannel2("cp", 0, 9), skinPositionKeys({0}, {{5, 5}})},
                         {KeyframeChannel::indexChannel2("cp", -1, 1), skinPositionKeys({0}, {{5, 5}})}}),
         {1, 0}, {0, 0}, false},
        {"other channels and types", AffineTransform::identity, AffineTransform::identity,
         skinActionKeys({{KeyframeChannel::indexChannel2("cr", 0, 1), {{0}, {EasingCurve::linear()}, KeyframeValues{std::vector<float>{5}}}},
                         {KeyframeChannel::indexChannel("cp", 1), skinPositionKeys({0}, {{5, 5}})},
                         {KeyframeChannel::indexChannel2("cp", 0, 2),
                          {{0}, {EasingCurve::linear()}, KeyframeValues{std::vector<float>{5}}}},
                         {KeyframeChannel::indexChannel2("cp", 0, 3), skinPositionKeys({}, {})}}),
         {1, 0}, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkinnedPathScene scene;
        scene.update();
        scene.placeUnder(c.parentToWorld);
        const SkinningData rig = skinRig({skinBone({0, 0}, 200)}, {c.bone});
        const RD skinned = scene.skin(rig);
        const RD acted = scene.act(rig, c.keys, c.progress);
        // The starting point is the skinned path and not the rest path, so the case fails if an
        // action replaces the deformation instead of adding to it.
        Path expected = skinned.path;
        expected.subpaths[0].controlPoints[1].position += c.expectedOffset;
        expectPathsNear(acted.path, expected, 1e-3f);
        if (!c.applies) {
            EXPECT_EQ(acted.gpuCacheHandle, skinned.gpuCacheHandle);
        } else {
            // A changed path needs a new handle as well as a new shape, or geometry cached under
            // the old handle could be drawn.
            EXPECT_NE(acted.gpuCacheHandle, skinned.gpuCacheHandle);
            EXPECT_EQ(*acted.vectorShape, skinRebuiltShape(acted));
        }
    }
}

// No skinning step runs here, so the action works directly on the evaluated path, and point 1 goes
// from (100, 0) to exactly (110, 0).
TEST(PathLayerSkinning, SmartActionsApplyOnGeometryCacheHitsAndNeedTheUnskinnedPath) {
    const SkinningData rig = skinRig({skinBone({0, 0}, 200)}, {AffineTransform::identity});
    const KeyframeData keys =
        skinActionKeys({{KeyframeChannel::indexChannel2("cp", 0, 1), skinPositionKeys({0}, {{110, 0}})}});
    SkinnedPathScene scene;
    // A keyed point makes frames before its keyframe cache hits after the first.
    scene.layer->keyframes = skinActionKeys({{KeyframeChannel::indexChannel2("cp", 0, 2), skinPositionKeys({10, 20}, {{100, 100}, {120, 100}})}});
    scene.update(0);
    const RD hit = scene.update(3);
    // Fatal, because a cache hit that left the unskinned path unset would make the action below
    // skip its channels and hide the real cause.
    ASSERT_EQ(hit.pathBeforeSkinningForSmartActions, hit.path);
    EXPECT_EQ(scene.act(rig, keys, {1, 0}).path.subpaths[0].controlPoints[1].position, (Float2{110, 0}));

    // Without an unskinned path every channel is skipped.
    scene.set.withRenderData<RD>(scene.layer->id(), [](RD& d) { d.pathBeforeSkinningForSmartActions = Path{}; });
    // Read again here because the action above already changed the stored data; the check is that
    // a second action adds nothing to this state.
    const RD before = scene.renderData();
    EXPECT_EQ(scene.act(rig, keys, {1, 0}).path, before.path);
}

}  // namespace
}  // namespace pemlark::path_layer_skinning_test
