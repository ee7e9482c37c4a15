// The path-edit sub-tool's geometry: captured strokes deformed by warp, perspective and the
// temporary transform, on whole paths and single control points; a vector layer's shapes split
// around the picked-up parts and cleared of them.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/tools/transform/PathDeformation.hpp"
#include "engine/tools/transform/PathEditVectorShapes.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// Checks path deformation by comparing its results with independently built ones: plain matrices,
// handle tables worked out by hand, a homography solved in Python and an ImageMagick distortion.
// Seeded generators supply paths, transforms, quads and warps, which go through deformPath or
// deformControlPoint and then to the tolerance comparers. A second group feeds hand-made moved and
// unmoved parts to splitVectorShapes and shapesWithoutMovedParts, using stroke widths to tell the
// shapes apart. The last group draws paths through external command-line tools and compares
// pixels, so it depends on those tools being installed.
constexpr float TOLERANCE = 1e-4f;

void expectNear(Float2 actual, Float2 expected, float tolerance, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

// The fatal size checks come first because the loops index both paths with the same subscripts. An
// ASSERT here leaves only this helper: the calling test runs on, so a caller that indexes the
// result afterwards must not count on the sizes having matched.
void expectPathsNear(const Path& actual, const Path& expected, float tolerance) {
    ASSERT_EQ(actual.subpaths.size(), expected.subpaths.size());
    for (size_t s = 0; s < actual.subpaths.size(); ++s) {
        const auto& a = actual.subpaths[s].controlPoints;
        const auto& e = expected.subpaths[s].controlPoints;
        ASSERT_EQ(a.size(), e.size());
        EXPECT_EQ(actual.subpaths[s].closed, expected.subpaths[s].closed);
        for (size_t k = 0; k < a.size(); ++k) {
            const std::string where = "subpath " + std::to_string(s) + " point " + std::to_string(k);
            expectNear(a[k].position, e[k].position, tolerance, where + " position");
            expectNear(a[k].inControl, e[k].inControl, tolerance, where + " in");
            expectNear(a[k].outControl, e[k].outControl, tolerance, where + " out");
        }
    }
}

// Curved and straight points mixed, open and closed subpaths, inside the box (10, 20, 80, 60).
Path randomPath(std::mt19937& rng) {
    // The position ranges span exactly BOX: x from 10 to 10 + 80, y from 20 to 20 + 60. Handles
    // are offsets from their point, so a point at x = 10 with a handle of -8 has its control at x
    // = 2, outside the box.
    std::uniform_real_distribution<float> x(10, 90), y(20, 80), handle(-8, 8);
    std::bernoulli_distribution straight(0.4);
    Path path;
    const int subpaths = 1 + static_cast<int>(rng() % 3);
    for (int s = 0; s < subpaths; ++s) {
        Path::Subpath subpath;
        subpath.closed = rng() % 2 == 0;
        // One to six points, so single-point subpaths, which have no neighbour to lean on, also
        // come up.
        const int points = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < points; ++k) {
            PathControlPoint point{{x(rng), y(rng)}, {}, {}};
            // A handle left out stays zero. A segment is straight only when both handles facing it
            // are zero, at 0.4 × 0.4 about one segment in six, so straight, half-curved and curved
            // segments all get generated.
            if (!straight(rng)) point.inControl = {handle(rng), handle(rng)};
            if (!straight(rng)) point.outControl = {handle(rng), handle(rng)};
            subpath.controlPoints.push_back(point);
        }
        path.subpaths.push_back(subpath);
    }
    return path;
}

// The scale magnitude stays between 0.3 and 2.5, never near zero, so the matrix can be inverted;
// the group case of the affine test relies on that. About half the transforms mirror y through a
// negative scale, and about half set an explicit pivot while the others keep the default.
Transform randomTransform(std::mt19937& rng) {
    std::uniform_real_distribution<float> offset(-30, 30), angle(-3.1f, 3.1f), scale(0.3f, 2.5f), pivot(0, 80);
    Transform t;
    t.position = {offset(rng), offset(rng)};
    t.rotation = angle(rng);
    t.scale = {scale(rng), rng() % 2 ? scale(rng) : -scale(rng)};
    if (rng() % 2) t.pivot = Float2{pivot(rng), pivot(rng)};
    return t;
}

// Draws again until isValid accepts the quad, so callers can use the result without checking it.
// Offsets are fractions of the box size: 0.2 on the 80 wide BOX moves a corner by 16.
PerspectiveTransformOffsets randomQuad(std::mt19937& rng) {
    std::uniform_real_distribution<float> offset(-0.2f, 0.2f);
    for (;;) {
        PerspectiveTransformOffsets quad{{offset(rng), offset(rng)}, {offset(rng), offset(rng)},
                                         {offset(rng), offset(rng)}, {offset(rng), offset(rng)}};
        if (quad.isValid()) return quad;
    }
}

// Takes the 4 by 4 identity grid for its layout and overwrites its offsets with independent random
// values of up to 0.15 either way.
WarpTransformOffsets randomWarp(std::mt19937& rng) {
    std::uniform_real_distribution<float> offset(-0.15f, 0.15f);
    WarpTransformOffsets warp = WarpTransformOffsets::identityGrid(4, 4);
    for (Float2& o : warp.offsets) o = {offset(rng), offset(rng)};
    return warp;
}

const Rect BOX{10, 20, 80, 60};

// The comparison is exact, not within TOLERANCE: with no warp, no quad and identity matrices the
// result must equal the input to the last bit, so even a harmless-looking round trip through
// arithmetic could fail here.
TEST(PathDeformation, NoOffsetsAndTheIdentityTransformGiveTheInputBack) {
    std::mt19937 rng(11);
    for (int round = 0; round < 50; ++round) {
        const Path path = randomPath(rng);
        EXPECT_EQ(deformPath(path, {BOX, {}, {}, Transform::identity}, std::nullopt, AffineTransform::identity), path);
    }
}

// The expected path comes from transforming a copy directly with the transform's matrix, which
// makes the affine stage checkable without the deformation code. Handles are compared as well as
// positions.
TEST(PathDeformation, AnAffineOnlyStateEqualsItsMatrixInEveryFrame) {
    std::mt19937 rng(12);
    for (int round = 0; round < 50; ++round) {
        const Path path = randomPath(rng);
        const Transform t = randomTransform(rng);
        Path expected = path;
        expected.transformInPlace(t.getAffineTransform());
        expectPathsNear(deformPath(path, {BOX, {}, {}, t}, std::nullopt, AffineTransform::identity), expected, TOLERANCE);

        // A child of a vector group: into group space, the temporary matrix, back into the child.
        const AffineTransform m = randomTransform(rng).getAffineTransform();
        Path inGroup = path;
        // Products apply from right to left: m takes the child into group space, t acts there, and
        // the inverse of m brings the result back. Swapping the order would give another path,
        // since rotations and uneven scales do not commute.
        inGroup.transformInPlace(m.inverted() * t.getAffineTransform() * m);
        expectPathsNear(deformPath(path, {BOX, {}, {}, t}, m, m), inGroup, TOLERANCE);
    }
}

TEST(PathDeformation, TheUndistortedQuadAndTheRestingGridMoveNoPosition) {
    std::mt19937 rng(13);
    for (int round = 0; round < 30; ++round) {
        const Path path = randomPath(rng);
        expectPathsNear(deformPath(path, {BOX, {}, PerspectiveTransformOffsets{}, Transform::identity}, std::nullopt,
                                   AffineTransform::identity),
                        path, TOLERANCE);
        // The resting grid keeps every point; only straight segments' zero handles become thirds.
        const Path warped = deformPath(path, {BOX, WarpTransformOffsets::identityGrid(4, 4), {}, Transform::identity},
                                       std::nullopt, AffineTransform::identity);
        for (size_t s = 0; s < path.subpaths.size(); ++s)
            for (size_t k = 0; k < path.subpaths[s].controlPoints.size(); ++k)
                expectNear(warped.subpaths[s].controlPoints[k].position, path.subpaths[s].controlPoints[k].position,
                           TOLERANCE, "resting grid");
    }
}

// A cubic whose handles are one third of the way to the neighbour traces the same straight line at
// even speed, which gives a warp control points to bend. Because the resting grid moves nothing,
// the output here shows those handles directly. In the triangle, the point (90, 0) looks toward
// (0, 90), a step of (-90, 90), so its out handle becomes (-30, 30).
TEST(PathDeformation, StraightSegmentsGetOneThirdHandlesBeforeTheWarp) {
    const WarpTransformOffsets resting = WarpTransformOffsets::identityGrid(4, 4);
    const Rect box{0, 0, 90, 90};
    struct Case {
        const char* name;
        bool closed;
        std::vector<PathControlPoint> points;
        std::vector<PathControlPoint> expected;
    };
    // Points are written as position, in handle, out handle. In the curved neighbour case the
    // first segment already has the out handle (10, 10), so the zero in handle at (90, 0) must
    // stay zero, while the straight segment after it gets (0, 30) and (0, -30). The negative zero
    // case would fail if handles were compared by their bytes instead of their values.
    const std::vector<Case> cases = {
        {"closed triangle: every handle a third toward its neighbour",
         true,
         {{{0, 0}, {}, {}}, {{90, 0}, {}, {}}, {{0, 90}, {}, {}}},
         {{{0, 0}, {0, 30}, {30, 0}}, {{90, 0}, {-30, 0}, {-30, 30}}, {{0, 90}, {30, -30}, {0, -30}}}},
        {"open: no handle before the first point nor after the last",
         false,
         {{{0, 0}, {}, {}}, {{90, 0}, {}, {}}},
         {{{0, 0}, {}, {30, 0}}, {{90, 0}, {-30, 0}, {}}}},
        {"a curved neighbour keeps the zero handle facing it",
         false,
         {{{0, 0}, {}, {10, 10}}, {{90, 0}, {}, {}}, {{90, 90}, {}, {}}},
         {{{0, 0}, {}, {10, 10}}, {{90, 0}, {}, {0, 30}}, {{90, 90}, {0, -30}, {}}}},
        {"a negative zero is still zero",
         false,
         {{{0, 0}, {}, {-0.0f, -0.0f}}, {{90, 0}, {-0.0f, 0}, {}}},
         {{{0, 0}, {}, {30, 0}}, {{90, 0}, {-30, 0}, {}}}},
    };
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Path path;
        path.subpaths.push_back({c.points, c.closed});
        Path expected;
        expected.subpaths.push_back({c.expected, c.closed});
        expectPathsNear(deformPath(path, {box, resting, {}, Transform::identity}, std::nullopt, AffineTransform::identity),
                        expected, TOLERANCE);
        // A flat box maps nothing but still turns the straight handles into thirds.
        expectPathsNear(deformPath(path, {Rect{0, 0, 0, 90}, randomWarp(rng), {}, Transform::identity},
                                   std::nullopt, AffineTransform::identity),
                        expected, TOLERANCE);
    }
}

// Fractions of a box with no width or no height cannot be formed by division, so both boxes must
// ignore the random warp and quad while the shift of (5, -7) still applies.
TEST(PathDeformation, AFlatBoxLeavesWarpAndPerspectiveOutAndKeepsTheAffineStage) {
    std::mt19937 rng(14);
    Transform shift;
    shift.position = {5, -7};
    for (const Rect box : {Rect{10, 20, 0, 60}, Rect{10, 20, 80, 0}}) {
        const Path path = randomPath(rng);
        Path expected = path;
        expected.transformInPlace(shift.getAffineTransform());
        const Path moved = deformPath(path, {box, {}, randomQuad(rng), shift}, std::nullopt, AffineTransform::identity);
        expectPathsNear(moved, expected, TOLERANCE);
        const Path warped = deformPath(path, {box, randomWarp(rng), {}, shift}, std::nullopt, AffineTransform::identity);
        // Only positions are compared for the warp, since it turns the zero handles of straight
        // segments into thirds even on a flat box. The perspective result above is compared in
        // full because its handles must not change that way.
        for (size_t s = 0; s < path.subpaths.size(); ++s)
            for (size_t k = 0; k < path.subpaths[s].controlPoints.size(); ++k)
                expectNear(warped.subpaths[s].controlPoints[k].position, expected.subpaths[s].controlPoints[k].position,
                           TOLERANCE, "flat box warp");
    }
}

TEST(PathDeformation, ASingularLayerToGroupMatrixIsItsOwnInverse) {
    const AffineTransform singular{0, 0, 0, 2, 3, 1};  // flattens x: no inverse
    Transform t;
    t.position = {4, 6};
    Path path;
    path.subpaths.push_back({{{{10, 20}, {1, 2}, {3, 4}}, {{30, 40}, {}, {}}}, false});
    Path expected = path;
    // The same product as for an invertible group matrix, but with the singular matrix itself
    // standing where its inverse would be. Whoever changes the fallback for such matrices has to
    // change this expectation too.
    expected.transformInPlace(singular * t.getAffineTransform() * singular);
    const Path result = deformPath(path, {BOX, {}, {}, t}, singular, singular);
    expectPathsNear(result, expected, TOLERANCE);
    // Finite coordinates are a separate requirement: dividing by a zero determinant would produce
    // infinities or NaN that spread to whatever uses the path next.
    for (const auto& point : result.subpaths[0].controlPoints) {
        EXPECT_TRUE(std::isfinite(point.position.x) && std::isfinite(point.position.y));
    }
}

// deformControlPoint takes the whole subpath and an index, not just the point, because under a
// warp a zero handle may become a third of the way to a neighbour. Both routes must agree, or a
// point handled alone would differ from the same point in the full path.
TEST(PathDeformation, EachControlPointOnItsOwnMatchesTheWholePath) {
    std::mt19937 rng(15);
    for (int round = 0; round < 60; ++round) {
        const Path path = randomPath(rng);
        PathDeformation state{BOX, {}, {}, randomTransform(rng)};
        // The two conditions together go through all four combinations within six rounds: round 0
        // has only the perspective, round 1 only the warp, round 2 both and round 3 neither.
        if (round % 3 != 0) state.warpOffsets = randomWarp(rng);
        if (round % 2 == 0) state.perspectiveOffsets = randomQuad(rng);
        const Path whole = deformPath(path, state, std::nullopt, AffineTransform::identity);
        for (size_t s = 0; s < path.subpaths.size(); ++s) {
            for (size_t k = 0; k < path.subpaths[s].controlPoints.size(); ++k) {
                const PathControlPoint one = deformControlPoint(path.subpaths[s], static_cast<int64_t>(k), state);
                const PathControlPoint& expected = whole.subpaths[s].controlPoints[k];
                const std::string where = "round " + std::to_string(round) + " point " + std::to_string(k);
                expectNear(one.position, expected.position, 1e-3f, where);
                expectNear(one.inControl, expected.inControl, 1e-3f, where);
                expectNear(one.outControl, expected.outControl, 1e-3f, where);
            }
        }
    }
}

// Without a warp a zero handle must come back as exactly zero, even under rotation and uneven
// scale.
TEST(PathDeformation, ASinglePointKeepsAZeroHandleZeroWithoutAWarp) {
    Transform t;
    t.rotation = 1.0f;
    t.scale = {2, 3};
    Path::Subpath subpath{{{{10, 10}, {}, {4, 0}}, {{50, 10}, {}, {}}}, false};
    const PathControlPoint first = deformControlPoint(subpath, 0, {BOX, {}, {}, t});
    EXPECT_EQ(first.inControl, Float2{});
    const AffineTransform m = t.getAffineTransform();
    expectNear(first.position, m * Float2{10, 10}, TOLERANCE, "position");
    // A handle is an offset, so the expected value is the difference of two transformed points,
    // the control at 10 + 4 = 14 and the position at 10. The translation cancels out in the
    // subtraction.
    expectNear(first.outControl, m * Float2{14, 10} - m * Float2{10, 10}, TOLERANCE, "out handle");
}

// The four-corner homography solved in double precision by python3, with no library of ours.
std::optional<std::vector<Float2>> pythonHomographyImages(const PerspectiveTransformOffsets& quad,
                                                          const std::vector<Float2>& points) {
    std::ostringstream script;
    // Nine significant digits are enough to write a float and read the same value back, so the
    // script works on the same quad and points as the engine.
    script.precision(9);
    // The corners run (0,0), (1,0), (0,1), (1,1), matching p0 to p3, and an offset is added to its
    // corner: p1 = (-0.1, 0.12) sends (1, 0) to (0.9, 0.12). Four corners give eight linear
    // equations, enough for the eight unknowns once the ninth coefficient is fixed at 1.
    // Elimination picks the largest pivot in a column, which avoids dividing by the zeros this
    // system contains.
    script << "src=[(0,0),(1,0),(0,1),(1,1)]\n"
           << "dst=[(" << quad.p0.x << "," << quad.p0.y << "),(" << 1 + quad.p1.x << "," << quad.p1.y << "),("
           << quad.p2.x << "," << 1 + quad.p2.y << "),(" << 1 + quad.p3.x << "," << 1 + quad.p3.y << ")]\n"
           << "pts=[";
    for (const Float2 p : points) script << "(" << p.x << "," << p.y << "),";
    script << "]\n"
              "A=[];b=[]\n"
              "for (x,y),(u,v) in zip(src,dst):\n"
              "  A.append([x,y,1,0,0,0,-u*x,-u*y]);b.append(u)\n"
              "  A.append([0,0,0,x,y,1,-v*x,-v*y]);b.append(v)\n"
              "n=8\n"
              "M=[A[i]+[b[i]] for i in range(n)]\n"
              "for c in range(n):\n"
              "  p=max(range(c,n),key=lambda r:abs(M[r][c]));M[c],M[p]=M[p],M[c]\n"
              "  for r in range(n):\n"
              "    if r!=c:\n"
              "      f=M[r][c]/M[c][c]\n"
              "      M[r]=[M[r][k]-f*M[c][k] for k in range(n+1)]\n"
              "h=[M[i][n]/M[i][i] for i in range(n)]+[1]\n"
              "for x,y in pts:\n"
              "  w=h[6]*x+h[7]*y+h[8]\n"
              "  print(repr((h[0]*x+h[1]*y+h[2])/w),repr((h[3]*x+h[4]*y+h[5])/w))\n";
    std::string output;
    if (test::runShell("/usr/bin/python3 -c " + test::shellQuoted(script.str()), &output) != 0) return std::nullopt;
    std::istringstream in(output);
    std::vector<Float2> images;
    double x = 0, y = 0;
    while (in >> x >> y) images.push_back({static_cast<float>(x), static_cast<float>(y)});
    // Output that stops parsing early leaves too few points, and that counts as no answer rather
    // than as a short list the caller would index past.
    if (images.size() != points.size()) return std::nullopt;
    return images;
}

// With the unit square as content box, path coordinates and box fractions are the same numbers, so
// the script's results compare directly. Handles are zero and are left out of the comparison.
TEST(PathDeformation, PerspectiveMatchesAnIndependentFourCornerHomography) {
    std::mt19937 rng(16);
    std::uniform_real_distribution<float> unit(0, 1);
    for (int round = 0; round < 5; ++round) {
        const PerspectiveTransformOffsets quad = randomQuad(rng);
        Path path;
        Path::Subpath subpath;
        std::vector<Float2> points;
        for (int k = 0; k < 12; ++k) {
            const Float2 p{unit(rng), unit(rng)};
            points.push_back(p);
            subpath.controlPoints.push_back({p, {}, {}});
        }
        path.subpaths.push_back(subpath);
        const auto expected = pythonHomographyImages(quad, points);
        if (!expected) PEMLARK_MISSING() << "python3 did not run: the homography was not compared";
        const Path mapped = deformPath(path, {Rect{0, 0, 1, 1}, {}, quad, Transform::identity}, std::nullopt,
                                       AffineTransform::identity);
        for (size_t k = 0; k < points.size(); ++k)
            expectNear(mapped.subpaths[0].controlPoints[k].position, (*expected)[k], 1e-6f, "point " + std::to_string(k));
    }
}

}  // namespace
}  // namespace pemlark

namespace pemlark {
namespace {

Path squarePath(float x, float y, float side) {
    Path path;
    path.subpaths.push_back({{{{x, y}, {}, {}}, {{x + side, y}, {}, {}}, {{x + side, y + side}, {}, {}}, {{x, y + side}, {}, {}}},
                             true});
    return path;
}

// The stroke width doubles as the shape's label: the tests below read it back to see which source
// shape a result took its style from.
VectorLayerShape styledShape(float strokeWidth, const Path& path, bool filled = true) {
    VectorLayerShape shape;
    shape.path = path;
    shape.strokeWidth = strokeWidth;
    shape.fill = Fill::color(filled ? RGBAColor{1, 0, 0, 1} : RGBAColor::clear);
    return shape;
}

// Three shapes, the middle one cut by the selection: its outside part stays, its inside part moves.
struct CutMiddleShape {
    std::vector<VectorLayerShape> shapes;
    RegionStrokes moved;
    RegionStrokes unmoved;

    // Entry k of moved and unmoved belongs to shape k; nullopt in moved means that nothing of that
    // shape was picked up. The middle parts are 5 by 5 squares at x = 25 and x = 20, not exact
    // halves of the 10 by 10 shape, so a split that computed its own geometry instead of using the
    // given parts would be noticed.
    explicit CutMiddleShape(bool middleFilled) {
        shapes = {styledShape(1, squarePath(0, 0, 10)), styledShape(2, squarePath(20, 0, 10), middleFilled),
                  styledShape(3, squarePath(40, 0, 10))};
        moved = {std::nullopt, squarePath(25, 0, 5), std::nullopt};
        unmoved = {shapes[0].path, squarePath(20, 0, 5), shapes[2].path};
    }
};

// The bounds enclose the three squares of CutMiddleShape, x from 0 to 50 and y from 0 to 10. Only
// the transform's position is set, so the expected results are plain shifts.
PathDeformation shiftedBy(Float2 offset) {
    PathDeformation d;
    d.contentBounds = {0, 0, 50, 10};
    d.temporaryTransform.position = offset;
    return d;
}

TEST(PathEditVectorShapes, ACutShapeSplitsInPlaceAndTheNextApplicationRebuildsTheSameFour) {
    const CutMiddleShape cut(true);
    const std::vector<VectorLayerShape> first = splitVectorShapes(cut.shapes, cut.moved, cut.unmoved, shiftedBy({0, 30}));
    ASSERT_EQ(first.size(), 4u);
    const std::vector<float> styles = {1, 2, 2, 3};
    // The part that stays comes directly before the part that moves, both in the middle shape's
    // old place in the order, and both take its stroke width 2. The shift of (0, 30) brings the
    // moved square from (25, 0) to (25, 30).
    const std::vector<Path> paths = {squarePath(0, 0, 10), squarePath(20, 0, 5), squarePath(25, 30, 5), squarePath(40, 0, 10)};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(first[k].strokeWidth, styles[k]) << "shape " << k;
        expectPathsNear(first[k].path, paths[k], 1e-5f);
    }
    // The next drag starts from the captured parts again, the styles read in the split layout.
    const std::vector<VectorLayerShape> second = splitVectorShapes(first, cut.moved, cut.unmoved, shiftedBy({5, 0}));
    ASSERT_EQ(second.size(), 4u);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(second[k].strokeWidth, styles[k]) << "shape " << k;
    expectPathsNear(second[2].path, squarePath(30, 0, 5), 1e-5f);
    expectPathsNear(second[1].path, squarePath(20, 0, 5), 1e-5f);
}

TEST(PathEditVectorShapes, ClearingDropsExactlyTheMovedPartsFilledOrNot) {
    struct Case {
        const char* name;
        bool middleFilled;
        bool wholeMiddleSelected;
        std::vector<float> keptStyles;
    };
    const std::vector<Case> cases = {
        {"filled middle shape cut in two", true, false, {1, 2, 3}},
        {"unfilled middle shape cut in two", false, false, {1, 2, 3}},
        {"the whole middle shape moved: nothing of it stays", true, true, {1, 3}},
        {"an unfilled whole middle shape moved", false, true, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CutMiddleShape cut(c.middleFilled);
        if (c.wholeMiddleSelected) {
            cut.moved[1] = cut.shapes[1].path;
            // An empty path means that nothing stays behind, so the split adds no remainder and
            // yields three shapes instead of four.
            cut.unmoved[1] = Path{};
        }
        const std::vector<VectorLayerShape> split = splitVectorShapes(cut.shapes, cut.moved, cut.unmoved, shiftedBy({0, 30}));
        ASSERT_EQ(split.size(), c.wholeMiddleSelected ? 3u : 4u);
        std::vector<VectorLayerShape> extra = split;
        extra.push_back(styledShape(9, squarePath(60, 0, 3)));  // drawn after the split
        const std::vector<VectorLayerShape> kept = shapesWithoutMovedParts(extra, cut.moved, cut.unmoved);
        // The extra shape accounts for the + 1. For a cut middle shape, 4 split shapes and 1 extra
        // make 5, and dropping the moved part leaves 4, which is 3 kept styles plus the extra.
        ASSERT_EQ(kept.size(), c.keptStyles.size() + 1);
        for (size_t k = 0; k < c.keptStyles.size(); ++k) {
            EXPECT_EQ(kept[k].strokeWidth, c.keptStyles[k]) << "shape " << k;
            for (const auto& subpath : kept[k].path.subpaths)
                for (const auto& point : subpath.controlPoints) EXPECT_LT(point.position.y, 30) << "a moved part stayed";
        }
        EXPECT_EQ(kept.back().strokeWidth, 9) << "a shape past the layout stays";
    }
}

// Passing nullopt for unmoved selects whole-layer mode: no remainders appear, and the result has
// one shape per input shape in the same order. With no input shapes there are no styles to copy,
// so the result must be empty even though strokes are given.
TEST(PathEditVectorShapes, WholeLayerModeMovesEveryShapeAndKeepsItsStyle) {
    const CutMiddleShape layer(true);
    const RegionStrokes all = {layer.shapes[0].path, layer.shapes[1].path, layer.shapes[2].path};
    const std::vector<VectorLayerShape> moved = splitVectorShapes(layer.shapes, all, std::nullopt, shiftedBy({0, 30}));
    ASSERT_EQ(moved.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(moved[k].strokeWidth, layer.shapes[k].strokeWidth);
        EXPECT_EQ(moved[k].fill, layer.shapes[k].fill);
        EXPECT_NEAR(moved[k].path.subpaths[0].controlPoints[0].position.y, 30, 1e-5f);
    }
    EXPECT_TRUE(splitVectorShapes({}, all, std::nullopt, shiftedBy({0, 30})).empty()) << "no shapes, no styles";
}

}  // namespace
}  // namespace pemlark

namespace pemlark {
namespace {

constexpr int DRAWING_SIDE = 200;

// Writes all segments as cubics, straight ones included, turning the relative handles into the
// absolute control points SVG expects.
std::string svgPathData(const Path& path) {
    std::ostringstream d;
    d.precision(9);
    for (const Path::Subpath& subpath : path.subpaths) {
        const auto& points = subpath.controlPoints;
        // Skipping empty subpaths also protects the code below: points[0] would not exist, and
        // size() - 1 would wrap around to a huge segment count.
        if (points.empty()) continue;
        d << "M" << points[0].position.x << "," << points[0].position.y;
        // A closed subpath has one more segment, back to the start. With four points k runs to 4,
        // and 4 % 4 picks point 0 as the end. An open subpath with a single point has no segments
        // and writes only its move command.
        const size_t segments = subpath.closed ? points.size() : points.size() - 1;
        for (size_t k = 1; k <= segments; ++k) {
            const PathControlPoint& a = points[k - 1];
            const PathControlPoint& b = points[k % points.size()];
            const Float2 c1 = a.position + a.outControl, c2 = b.position + b.inControl;
            d << " C" << c1.x << "," << c1.y << " " << c2.x << "," << c2.y << " " << b.position.x << "," << b.position.y;
        }
        if (subpath.closed) d << " Z";
    }
    return d.str();
}

// The path filled black on white by rsvg-convert, as 8-bit grey levels.
std::optional<std::vector<uint8_t>> rsvgGrey(const Path& path, const std::filesystem::path& dir, const std::string& name,
                                             std::filesystem::path* png = nullptr) {
    const std::filesystem::path svg = dir / (name + ".svg"), out = dir / (name + ".png"), raw = dir / (name + ".gray");
    // The stream is a temporary, so it closes and flushes at the end of this statement, before
    // rsvg-convert opens the file. A named stream would have to be closed first.
    std::ofstream(svg) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << DRAWING_SIDE << "\" height=\""
                       << DRAWING_SIDE << "\"><rect width=\"100%\" height=\"100%\" fill=\"white\"/><path d=\""
                       << svgPathData(path) << "\" fill=\"black\"/></svg>";
    if (test::runShell("rsvg-convert -f png -o " + test::shellQuoted(out.string()) + " " + test::shellQuoted(svg.string())) != 0)
        return std::nullopt;
    if (png) *png = out;
    if (test::runShell("convert " + test::shellQuoted(out.string()) + " -colorspace gray -depth 8 " +
                       test::shellQuoted("gray:" + raw.string())) != 0)
        return std::nullopt;
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> grey((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (grey.size() != size_t(DRAWING_SIDE) * DRAWING_SIDE) return std::nullopt;
    return grey;
}

// Two routes to one picture: deform the path and draw it, or draw the path and let ImageMagick
// distort the image. The perspective image of a cubic is in general a rational curve, which a path
// of plain cubics only approximates, so pixels near edges are left out of the comparison.
TEST(PathDeformation, APerspectivePathDrawsAsImageMagickDistortsTheUndeformedDrawing) {
    if (test::runShell("command -v rsvg-convert >/dev/null && command -v convert >/dev/null") != 0)
        PEMLARK_MISSING() << "rsvg-convert or ImageMagick is missing";
    pemlark::testing::TempDirectory dir;
    // A curved blob and a straight-edged star inside the content box (40, 40, 120, 120).
    Path path;
    path.subpaths.push_back({{{{60, 70}, {0, 12}, {0, -12}}, {{100, 45}, {-20, 0}, {20, 0}}, {{140, 80}, {0, -15}, {0, 15}},
                              {{90, 110}, {25, 0}, {-25, 0}}},
                             true});
    Path::Subpath star;
    for (int k = 0; k < 10; ++k) {
        // The step is a tenth of a full turn, and the radius alternates between 28 at the tips and
        // 12 in the notches, giving five points with straight edges.
        const float angle = float(k) * 0.6283185f, radius = k % 2 ? 12.0f : 28.0f;
        star.controlPoints.push_back({{110 + radius * std::cos(angle), 135 + radius * std::sin(angle)}, {}, {}});
    }
    star.closed = true;
    path.subpaths.push_back(star);
    const Rect box{40, 40, 120, 120};
    const PerspectiveTransformOffsets quad{{0.08f, 0.05f}, {-0.1f, 0.12f}, {0.04f, -0.06f}, {-0.05f, -0.1f}};

    std::filesystem::path undeformedPng;
    const auto undeformed = rsvgGrey(path, dir.path(), "undeformed", &undeformedPng);
    ASSERT_TRUE(undeformed) << "rsvg-convert did not draw the path";
    const auto ours = rsvgGrey(deformPath(path, {box, {}, quad, Transform::identity}, std::nullopt, AffineTransform::identity),
                               dir.path(), "deformed");
    ASSERT_TRUE(ours);

    std::ostringstream points;
    const Float2 corners[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        // Offsets scale with the box: corner 0 goes from (40, 40) to (40 + 0.08 × 120, 40 + 0.05 ×
        // 120) = (49.6, 46). ImageMagick reads the list as pairs of source and destination points.
        // White virtual pixels fill what lies outside the source, matching the drawing's
        // background.
        const Float2 from = box.origin + corners[i] * box.size, to = box.origin + (corners[i] + quad[i]) * box.size;
        points << from.x << "," << from.y << " " << to.x << "," << to.y << " ";
    }
    const std::filesystem::path distortedRaw = dir.path() / "distorted.gray";
    ASSERT_EQ(test::runShell("convert " + test::shellQuoted(undeformedPng.string()) +
                             " -virtual-pixel white -distort Perspective " + test::shellQuoted(points.str()) +
                             " -colorspace gray -depth 8 " + test::shellQuoted("gray:" + distortedRaw.string())),
              0);
    std::ifstream in(distortedRaw, std::ios::binary);
    const std::vector<uint8_t> expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(expected.size(), ours->size());

    // Away from the edges (both drawings flat over a 5 × 5 neighbourhood) the two agree within two levels.
    const auto flat = [&](const std::vector<uint8_t>& g, int x, int y) {
        const uint8_t v = g[size_t(y * DRAWING_SIDE + x)];
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (std::abs(int(g[size_t((y + dy) * DRAWING_SIDE + x + dx)]) - int(v)) > 2) return false;
        return true;
    };
    int64_t compared = 0, inked = 0, off = 0;
    for (int y = 2; y < DRAWING_SIDE - 2; ++y)
        for (int x = 2; x < DRAWING_SIDE - 2; ++x) {
            if (!flat(*ours, x, y) || !flat(expected, x, y)) continue;
            ++compared;
            const int a = (*ours)[size_t(y * DRAWING_SIDE + x)], b = expected[size_t(y * DRAWING_SIDE + x)];
            if (a < 128) ++inked;
            if (std::abs(a - b) > 2) ++off;
        }
    // These two minimums keep the final check from passing on nothing: over 32000 of the 40000
    // pixels must have been compared, and over 2000 of those must be dark, so blank white drawings
    // would fail.
    EXPECT_GT(compared, DRAWING_SIDE * DRAWING_SIDE * 8 / 10);
    EXPECT_GT(inked, 2000) << "the shapes themselves are compared";
    EXPECT_EQ(off, 0);
}

}  // namespace
}  // namespace pemlark
