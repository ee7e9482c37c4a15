/*
 * Checks Path as a value: its JSON form, the edits that renumber corner radii, its bounds and
 * cubic segments, and two properties over random paths. Most tests are tables of cases run in a
 * loop, with SCOPED_TRACE naming the row that fails. The edit tests build points whose x is their
 * own index, so the order after an edit reads back as a list of floats. The property tests draw
 * paths from PathRandom with fixed seeds, so a failing round comes up again on the next run.
 */
#include "engine/model/values/Path.hpp"
#include "tests/model/PathTestSupport.hpp"
#include "tests/testkit/RecordCheck.hpp"

#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/geometry/ClosedBezierPath.hpp"
#include "engine/geometry/CubicBezier.hpp"
#include "platform/json/Codec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

namespace pemlark::path_test {
namespace {

// Text that is no JSON and JSON that T refuses both come back as the error of one Result, so a
// caller needs to look at a single place.
template <class T>
Result<T> parse(const char* text) {
    auto v = json::parse(text);
    if (!v) return v.error();
    return T::fromJson(*v);
}

// The dump is compared as text, which pins the key order, the number format and the absence of
// keys that hold defaults.
TEST(PathStoredForm, DefaultsAreLeftOut) {
    Path p;
    // The first point has just an out handle and the second just an in handle, so the text must
    // show "o" without "i" and "i" without "o". Subpath 1 is the open one, and the only one to
    // write "c".
    p.subpaths = {{{{{1, 2}, {0, 0}, {3, 4}}, {{5, 6}, {-1, 0}, {0, 0}}}, true},
                  {{{{7, 8}, {0, 0}, {0, 0}}}, false}};
    // The radii go in as (1, 0) and then (0, 1), yet the text lists (0, 1) first: the written
    // order follows the index, not the order of insertion. "r" is one flat list in which an index
    // and its radius alternate.
    p.cornerRadius[{1, 0}] = 2.5f;
    p.cornerRadius[{0, 1}] = 1;
    const std::string text = p.toJson().dump();
    EXPECT_EQ(text,
              R"({"s":[{"p":[{"p":[1.0,2.0],"o":[3.0,4.0]},{"p":[5.0,6.0],"i":[-1.0,0.0]}]},)"
              R"({"p":[{"p":[7.0,8.0]}],"c":false}],"r":[{"s":0,"p":1},1.0,{"s":1,"p":0},2.5]})");
    writeRecordForCheck("path", p.toJson());
    auto back = parse<Path>(text.c_str());
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, p);
    // "s" is written even when there are no subpaths, because the reader refuses a record without
    // it; "r" may be missing and is left out here.
    EXPECT_EQ(Path{}.toJson().dump(), R"({"s":[]})");
}

TEST(PathStoredForm, Failures) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
    };
    // "s" in the path, "p" in a subpath and "p" in a point are required, while a subpath's "p" may
    // be an empty list. Since "r" alternates index and radius, an odd number of entries leaves an
    // index without its radius and fails the whole path.
    const Case cases[] = {
        {"empty path", R"({"s":[]})", true},
        {"no subpaths", R"({})", false},
        {"subpath without points", R"({"s":[{"c":true}]})", false},
        {"point without position", R"({"s":[{"p":[{"i":[0,0]}]}]})", false},
        {"control of the wrong type", R"({"s":[{"p":[{"p":[0,0],"o":"x"}]}]})", false},
        {"odd radii", R"({"s":[],"r":[{"s":0,"p":0}]})", false},
        {"radius not a number", R"({"s":[],"r":[{"s":0,"p":0},"x"]})", false},
        {"index without p", R"({"s":[],"r":[{"s":0},1]})", false},
        {"closed not a bool", R"({"s":[{"p":[],"c":3}]})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse<Path>(c.text).ok(), c.ok);
    }
    // A missing "c" reads as closed, the counterpart of the writer leaving "c" out for closed
    // subpaths.
    auto closed = parse<Path>(R"({"s":[{"p":[]}]})");
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->subpaths[0].closed);
}

// Points at (k, 0), labelled by their x; subpath 0 closed unless said.
Path::Subpath pathTestSubpath(int n, bool closed = true) {
    Path::Subpath s;
    s.closed = closed;
    // Handles stay zero, so two subpaths built with the same count and flag compare equal; the
    // edit test uses that to see that a subpath was left alone.
    for (int k = 0; k < n; ++k) s.controlPoints.push_back({{float(k), 0}, {}, {}});
    return s;
}

// Reads the order of the points back through their labels: {0, 9, 1} means that the point built at
// x = 9 now sits between points 0 and 1.
std::vector<float> pathTestLabels(const Path::Subpath& s) {
    std::vector<float> xs;
    for (const PathControlPoint& p : s.controlPoints) xs.push_back(p.position.x);
    return xs;
}

using PathTestRadii = std::map<std::pair<int64_t, int64_t>, float>;
// Copies the radii under plain {subpath, point} pairs, so the tables can write them as literals
// and compare whole maps, which also catches a stale entry left at an old index.
PathTestRadii pathTestRadii(const Path& p) {
    PathTestRadii out;
    for (const auto& [i, r] : p.cornerRadius) out[{i.subpathIndex, i.pointIndex}] = r;
    return out;
}

// A radius is stored by index, not in its point, so an edit that shifts points must rekey the
// radii too. Each row gives subpath 0 before and after one edit.
TEST(PathEdits, IndicesMoveWithTheirPoints) {
    struct Case {
        const char* name;
        int points;
        bool closed;
        PathTestRadii radii;
        std::function<void(Path&)> edit;
        std::vector<float> order;
        bool closedAfter;
        PathTestRadii radiiAfter;
    };
    // The cases build at most four points, labelled 0 to 3, so 9 cannot be mistaken for a point
    // that was there before.
    const PathControlPoint nine{{9, 0}, {}, {}};
    // Opening four points at 2 sends point k to (k + 2) % 4: radius 7 goes from point 0 to 2 and
    // radius 3 from point 3 to 1. An index equal to the count is accepted by insert, which
    // appends, and by open, which keeps the order, but remove ignores it. An index further out, or
    // a missing subpath, changes nothing, the closed flag included.
    const Case cases[] = {
        {"insert in the middle moves later radii up", 4, true, {{{0, 1}, 1}, {{0, 3}, 3}},
         [&](Path& p) { p.insert(nine, 0, 1); }, {0, 9, 1, 2, 3}, true, {{{0, 2}, 1}, {{0, 4}, 3}}},
        {"insert at the count appends", 3, false, {{{0, 2}, 2}}, [&](Path& p) { p.insert(nine, 0, 3); }, {0, 1, 2, 9},
         false, {{{0, 2}, 2}}},
        {"insert past the count", 3, false, {}, [&](Path& p) { p.insert(nine, 0, 4); }, {0, 1, 2}, false, {}},
        {"insert into a missing subpath", 3, false, {}, [&](Path& p) { p.insert(nine, 2, 0); }, {0, 1, 2}, false, {}},
        {"insert at a negative index", 3, false, {}, [&](Path& p) { p.insert(nine, 0, -1); }, {0, 1, 2}, false, {}},
        {"remove drops its radius and moves later ones down", 4, true, {{{0, 1}, 1}, {{0, 3}, 3}},
         [](Path& p) { p.removeControlPointAt(0, 1); }, {0, 2, 3}, true, {{{0, 2}, 3}}},
        {"remove from a closed pair opens it", 2, true, {}, [](Path& p) { p.removeControlPointAt(0, 0); }, {1}, false,
         {}},
        {"remove at the count", 3, true, {{{0, 1}, 1}}, [](Path& p) { p.removeControlPointAt(0, 3); }, {0, 1, 2}, true,
         {{{0, 1}, 1}}},
        {"remove keeps other subpaths' radii", 3, true, {{{1, 2}, 5}}, [](Path& p) { p.removeControlPointAt(0, 0); },
         {1, 2}, true, {{{1, 2}, 5}}},
        {"open at 2 rotates", 4, true, {{{0, 0}, 7}, {{0, 3}, 3}}, [](Path& p) { p.openSubpathAt(0, 2); },
         {2, 3, 0, 1}, false, {{{0, 2}, 7}, {{0, 1}, 3}}},
        {"open at 0 keeps the order", 4, true, {{{0, 1}, 1}}, [](Path& p) { p.openSubpathAt(0, 0); }, {0, 1, 2, 3},
         false, {{{0, 1}, 1}}},
        {"open at the count keeps the order", 4, true, {{{0, 1}, 1}}, [](Path& p) { p.openSubpathAt(0, 4); },
         {0, 1, 2, 3}, false, {{{0, 1}, 1}}},
        {"open past the count", 4, true, {}, [](Path& p) { p.openSubpathAt(0, 5); }, {0, 1, 2, 3}, true, {}},
        {"open a missing subpath", 4, true, {}, [](Path& p) { p.openSubpathAt(2, 0); }, {0, 1, 2, 3}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Path p;
        // Subpath 1 is a bystander that has to come out unchanged. One row also puts a radius on
        // its point 2, to show that edits of subpath 0 rekey no other subpath.
        p.subpaths = {pathTestSubpath(c.points, c.closed), pathTestSubpath(3)};
        for (const auto& [i, r] : c.radii) p.cornerRadius[{i.first, i.second}] = r;
        c.edit(p);
        EXPECT_EQ(pathTestLabels(p.subpaths[0]), c.order);
        EXPECT_EQ(p.subpaths[0].closed, c.closedAfter);
        EXPECT_EQ(pathTestRadii(p), c.radiiAfter);
        EXPECT_EQ(p.subpaths[1], pathTestSubpath(3));
    }
}

TEST(PathEdits, TransformAndCombine) {
    Path p;
    p.subpaths = {{{{{1, 1}, {1, 0}, {0, 2}}}, true}};
    p.cornerRadius[{0, 0}] = 3;
    Path scaled = p;
    // Handles are offsets from their point, so they take the scale but not the translation:
    // position (1, 1) becomes (12, 2), while handle (0, 2) becomes (0, 4). The radius is a length
    // and doubles from 3 to 6.
    scaled.transformInPlace(AffineTransform{2, 0, 0, 2, 10, 0});
    EXPECT_EQ(scaled.subpaths[0].controlPoints[0], (PathControlPoint{{12, 2}, {2, 0}, {0, 4}}));
    EXPECT_FLOAT_EQ(scaled.cornerRadius.at({0, 0}), 6);
    Path moved = p;
    // A pure translation moves the position and leaves the handles and the radius as they were.
    moved.transformInPlace(AffineTransform{1, 0, 0, 1, -4, 5});
    EXPECT_EQ(moved.subpaths[0].controlPoints[0], (PathControlPoint{{-3, 6}, {1, 0}, {0, 2}}));
    EXPECT_FLOAT_EQ(moved.cornerRadius.at({0, 0}), 3);
    Path mirrored = p;
    // Mirroring has a negative determinant; the radius must not take over that sign.
    mirrored.transformInPlace(AffineTransform{-1, 0, 0, 1, 0, 0});
    EXPECT_GE(mirrored.cornerRadius.at({0, 0}), 0);

    Path three;
    three.subpaths = {pathTestSubpath(1), pathTestSubpath(1), pathTestSubpath(1)};
    three.cornerRadius[{0, 0}] = 1;
    Path other;
    other.subpaths = {pathTestSubpath(2), pathTestSubpath(2)};
    other.cornerRadius[{1, 0}] = 2;
    // The subpaths of the argument follow the three that are there, so its radius at (1, 0) has to
    // move to (3 + 1, 0).
    const Path both = three.combined(other);
    ASSERT_EQ(both.subpaths.size(), 5u);
    EXPECT_EQ(both.subpaths[4], other.subpaths[1]);
    EXPECT_EQ(pathTestRadii(both), (PathTestRadii{{{0, 0}, 1}, {{4, 0}, 2}}));
}

TEST(PathGeometry, Bounds) {
    // The width and height expected for a single point, whose bounds are thus not Rect::zero even
    // though it covers no area.
    constexpr float EPS = 1.1920929e-7f;
    const PathControlPoint a{{0, 0}, {}, {}}, b{{10, 0}, {}, {}}, c{{10, 10}, {}, {}};
    struct Case {
        const char* name;
        std::vector<Path::Subpath> subpaths;
        Rect expected;
    };
    // In the bulge row y is 24t²(1 - t), highest at t = 2/3 with 96/27 = 3.5555556. In the closing
    // row x is 10 - 120t(1 - t)², lowest at t = 1/3 with 10 - 17.777778 = -7.7777778. The handle
    // point at x = -30 is not reached, so the bounds follow the curve and not its control polygon.
    const Case cases[] = {
        {"empty path", {}, Rect::zero},
        {"empty subpaths", {{{}, true}, {{}, false}}, Rect::zero},
        {"one point", {{{{{5, 5}, {}, {}}}, false}}, Rect{{5, 5}, {EPS, EPS}}},
        {"open leaves out the closing segment", {{{a, b, c}, false}}, Rect{{0, 0}, {10, 10}}},
        {"a handle bulges the curve", {{{a, {{10, 0}, {0, 8}, {}}}, false}}, Rect{{0, 0}, {10, 3.5555556f}}},
        {"closed includes the closing curve", {{{b, {{10, 10}, {}, {-40, 0}}}, true}}, Rect{{-7.7777778f, 0}, {17.777778f, 10}}},
        {"open drops it", {{{b, {{10, 10}, {}, {-40, 0}}}, false}}, Rect{{10, 0}, {0, 10}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Path p;
        p.subpaths = k.subpaths;
        const Rect r = p.calculateBounds();
        EXPECT_NEAR(r.minX(), k.expected.minX(), 1e-4);
        EXPECT_NEAR(r.minY(), k.expected.minY(), 1e-4);
        EXPECT_NEAR(r.width(), k.expected.width(), 1e-4);
        EXPECT_NEAR(r.height(), k.expected.height(), 1e-4);
        // A size of EPS lies far within the tolerance of 1e-4, so a zero size would pass the four
        // checks above; the lone point therefore needs an exact comparison.
        if (k.expected.size == Float2{EPS, EPS}) {
            EXPECT_EQ(r, k.expected);
        }
    }
}

TEST(PathGeometry, CubicSegmentsAndNeighbours) {
    // Point 0 has an out handle and point 1 an in handle, so the first segment is curved; the
    // other two have no handles at all.
    const Path::Subpath open{{{{0, 0}, {}, {1, 0}}, {{10, 0}, {0, -1}, {}}, {{10, 10}, {}, {}}}, false};
    // Three points give three curves although the subpath is open: the last one runs from the last
    // point back to the first. A caller that wants the drawn segments of an open subpath has to
    // drop it.
    const std::vector<CubicBezier> curves = open.getCubicBeziers(false);
    ASSERT_EQ(curves.size(), 3u);
    // Control points are absolute, a point plus its handle: (10, 0) + (0, -1) gives (10, -1).
    EXPECT_EQ(curves[0], (CubicBezier{{0, 0}, {1, 0}, {10, -1}, {10, 0}}));
    EXPECT_EQ(curves[2], CubicBezier::fromLine({10, 10}, {0, 0}));
    // The argument decides how a segment without handles is given: false makes it with
    // CubicBezier::fromLine, true keeps its control points on its ends.
    EXPECT_EQ(open.getCubicBeziers(true)[2], (CubicBezier{{10, 10}, {10, 10}, {0, 0}, {0, 0}}));
    // A single point yields no curve, not one from the point back to itself.
    EXPECT_TRUE(pathTestSubpath(1).getCubicBeziers(true).empty());

    // In an open subpath the ends have no neighbour beyond them, and an index past the last point
    // gives nullopt too. Closed, both ends wrap round; with no points there is nothing to wrap to.
    EXPECT_EQ(open.previousControlPoint(0), std::nullopt);
    EXPECT_EQ(open.previousControlPoint(2), open.controlPoints[1]);
    EXPECT_EQ(open.nextControlPoint(2), std::nullopt);
    EXPECT_EQ(open.nextControlPoint(3), std::nullopt);
    Path::Subpath closed = open;
    closed.closed = true;
    EXPECT_EQ(closed.previousControlPoint(0), open.controlPoints[2]);
    EXPECT_EQ(closed.nextControlPoint(2), open.controlPoints[0]);
    EXPECT_EQ(Path::Subpath{}.nextControlPoint(0), std::nullopt);
}

TEST(PathGeometry, SubpathsFromSegments) {
    // s0 ends where s1 starts, at (3, 0), but s1 ends at (6, 0) and not at the start of s0. The
    // closed cases below show what becomes of that end.
    const Bezier64 s0{{0, 0}, {1, 1}, {2, 1}, {3, 0}};
    const Bezier64 s1{{3, 0}, {4, -1}, {5, -1}, {6, 0}};
    const Bezier64 pair[] = {s0, s1};
    const Path::Subpath open = Path::Subpath::fromBezierSegments(std::span(pair, 1), false);
    EXPECT_EQ(open, (Path::Subpath{{{{0, 0}, {}, {1, 1}}, {{3, 0}, {-1, 1}, {}}}, false}));
    // One closed segment still keeps both of its points, since folding the end into the start
    // would leave a single point.
    const Path::Subpath single = Path::Subpath::fromBezierSegments(std::span(pair, 1), true);
    EXPECT_EQ(single.controlPoints, open.controlPoints);
    EXPECT_TRUE(single.closed);
    // Closing two segments gives two points. The end of s1 is dropped and its second control point
    // becomes the in handle of the first point, measured from there: (5, -1) - (0, 0) = (5, -1).
    const Path::Subpath wrapped = Path::Subpath::fromBezierSegments(pair, true);
    EXPECT_EQ(wrapped, (Path::Subpath{{{{0, 0}, {5, -1}, {1, 1}}, {{3, 0}, {-1, 1}, {1, -1}}}, true}));
    // Round trip: a closed subpath's cubics give it back.
    std::vector<Bezier64> back;
    for (const CubicBezier& c : wrapped.getCubicBeziers(true)) back.push_back(Bezier64::fromBezier32(c));
    EXPECT_EQ(Path::Subpath::fromBezierSegments(back, true), wrapped);

    // The empty list stays as an empty subpath, so the index of a subpath equals that of its list.
    // The open pair keeps its last end and so has three points.
    const Path::BezierSegments lists[] = {{{s0, s1}, false}, {{}, true}};
    const Path fromLists = Path::fromBezierPaths(lists);
    ASSERT_EQ(fromLists.subpaths.size(), 2u);
    EXPECT_EQ(fromLists.subpaths[0].controlPoints.size(), 3u);
    EXPECT_EQ(fromLists.subpaths[1], (Path::Subpath{{}, true}));
    const ClosedBezierPath64 loops[] = {ClosedBezierPath64{{s0, s1}}};
    const Path fromLoops = Path::fromBezierPaths(loops);
    EXPECT_EQ(fromLoops.subpaths, std::vector{wrapped});
    EXPECT_TRUE(fromLoops.cornerRadius.empty());
}

TEST(PathGeometry, EmptyOrSinglePointAndRadii) {
    struct Case {
        const char* name;
        std::vector<Path::Subpath> subpaths;
        bool expected;
    };
    const Case cases[] = {
        {"empty", {}, true},
        {"one subpath of one point", {pathTestSubpath(1)}, true},
        {"one subpath of none", {pathTestSubpath(0)}, true},
        {"one subpath of two points", {pathTestSubpath(2)}, false},
        {"two single points", {pathTestSubpath(1), pathTestSubpath(1)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Path p;
        p.subpaths = c.subpaths;
        EXPECT_EQ(p.isEmptyOrSinglePoint(), c.expected);
    }
    // Only values above zero count. The key is not looked up: (9, 9) names no point of this path,
    // which has none, and still makes the answer true.
    Path p;
    EXPECT_FALSE(p.hasAnyCornerRadius());
    p.cornerRadius[{0, 0}] = 0;
    p.cornerRadius[{0, 1}] = -2;
    EXPECT_FALSE(p.hasAnyCornerRadius());
    p.cornerRadius[{9, 9}] = 0.1f;
    EXPECT_TRUE(p.hasAnyCornerRadius());
}

TEST(PathProperties, SimilarityTransformAndItsInverseGiveThePathBack) {
    test::PathRandom random(11);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const Path original = test::randomPath(random, 500);
        // The scale stays at 0.25 or more, so the transform can be inverted without blowing up the
        // rounding errors.
        const float angle = random.uniform(-3.1f, 3.1f), scale = random.uniform(0.25f, 4);
        const Float2 offset = random.point(300);
        const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
        // Rotation and one scale for both axes: a radius is a single number, so one factor must be
        // able to scale it and its inverse to bring it back.
        const AffineTransform t{c, -s, s, c, offset.x, offset.y};
        Path p = original;
        p.transformInPlace(t);
        p.transformInPlace(t.inverted());
        ASSERT_EQ(p.subpaths.size(), original.subpaths.size());
        for (size_t i = 0; i < p.subpaths.size(); ++i)
            for (size_t k = 0; k < p.subpaths[i].controlPoints.size(); ++k) {
                const PathControlPoint& a = p.subpaths[i].controlPoints[k];
                const PathControlPoint& b = original.subpaths[i].controlPoints[k];
                for (auto [x, y] : {std::pair{a.position, b.position}, {a.inControl, b.inControl}, {a.outControl, b.outControl}}) {
                    // The tolerance grows with the value, as float rounding does, and stays at
                    // 1e-4 below 1 so that a zero coordinate does not demand an exact match.
                    EXPECT_NEAR(x.x, y.x, 1e-4f * std::max(1.0f, std::abs(y.x)));
                    EXPECT_NEAR(x.y, y.y, 1e-4f * std::max(1.0f, std::abs(y.y)));
                }
            }
        ASSERT_EQ(p.cornerRadius.size(), original.cornerRadius.size());
        // randomPath gives radii of at least 1, so a purely relative tolerance cannot shrink to
        // zero.
        for (const auto& [index, r] : original.cornerRadius) EXPECT_NEAR(p.cornerRadius.at(index), r, 1e-4f * r);
    }
}

TEST(PathProperties, EverySegmentLiesInsideTheBounds) {
    test::PathRandom random(23);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const Path p = test::randomPath(random, 1000);
        const Rect box = p.calculateBounds();
        // Samples show a box that is too small, not one that is too large; the fixed numbers of
        // the Bounds test cover how tight it is.
        const float slack = 1e-3f;
        for (const Path::Subpath& s : p.subpaths) {
            std::vector<CubicBezier> curves = s.getCubicBeziers(true);
            // The closing segment of an open subpath is no segment of it.
            if (!s.closed && !curves.empty()) curves.pop_back();
            for (const CubicBezier& c : curves)
                for (int k = 0; k <= 64; ++k) {
                    // k includes 64, so both ends of the curve are sampled as well as its inside.
                    const Float2 q = c.point(float(k) / 64);
                    EXPECT_GE(q.x, box.minX() - slack);
                    EXPECT_LE(q.x, box.maxX() + slack);
                    EXPECT_GE(q.y, box.minY() - slack);
                    EXPECT_LE(q.y, box.maxY() + slack);
                }
        }
    }
}

}  // namespace
}  // namespace pemlark::path_test
