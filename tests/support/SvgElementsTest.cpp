// SVG parser: basic shapes, path data, groups and clip definitions, gradients and the view box.
#include "tests/support/SvgTestSupport.hpp"

#include <string>

namespace {

using namespace svgtest;

using svgtest::PLAIN;

// Edges rather than origin and size, in the order of the parser's bounds arrays, so expectBounds
// can compare them index by index. A rect at x=10 with width 30 is therefore listed with maxX 40.
struct Box {
    float minX, minY, maxX, maxY;
};

// b must point to at least four floats. The default tolerance covers float rounding;
// CurvesHaveExactBounds passes a wider one because arcs are approximated by cubic curves.
void expectBounds(const float* b, Box e, float tolerance = 1e-3f) {
    EXPECT_NEAR(b[0], e.minX, tolerance);
    EXPECT_NEAR(b[1], e.minY, tolerance);
    EXPECT_NEAR(b[2], e.maxX, tolerance);
    EXPECT_NEAR(b[3], e.maxY, tolerance);
}

// Parses each element alone and checks its single path. Width 0, radius 0, an ellipse lacking ry
// and a polygon of one point must leave no shape at all. A negative radius still draws: r=-5
// around (50, 40) must give ordered bounds, 45 to 55 and 35 to 45.
TEST(SvgElements, BasicShapes) {
    struct Case {
        const char* label;
        const char* element;
        // Paths are stored as cubic segments: one start point, then three points per segment, and
        // closing adds a segment. A rect is three lines and the closing one, 1 + 3*4 = 13. A
        // rounded rect is four sides, four corners and the closing one, 1 + 3*9 = 28. A circle is
        // four curves and the closing one, 16.
        int npts;  // 0: no shape
        bool closed;
        Box bounds;
    };
    // Percentages resolve against the view that PLAIN sets up: x=10% giving 10 and width=50%
    // giving 50 hold only while that view is 100 units wide. The polyline ends in a lone 5 that
    // has no partner, so it is dropped and three points remain: two lines, 1 + 3*2 = 7 stored
    // points.
    const Case cases[] = {
        {"rect", "<rect x=\"10\" y=\"20\" width=\"30\" height=\"40\"/>", 13, true, {10, 20, 40, 60}},
        {"rect in percent", "<rect x=\"10%\" y=\"0\" width=\"50%\" height=\"5\"/>", 13, true, {10, 0, 60, 5}},
        {"rounded rect", "<rect x=\"0\" y=\"0\" width=\"40\" height=\"20\" rx=\"5\"/>", 28, true, {0, 0, 40, 20}},
        {"rect of width 0", "<rect x=\"0\" y=\"0\" width=\"0\" height=\"20\"/>", 0, false, {}},
        {"circle", "<circle cx=\"50\" cy=\"40\" r=\"10\"/>", 16, true, {40, 30, 60, 50}},
        {"circle of radius 0", "<circle cx=\"50\" cy=\"40\" r=\"0\"/>", 0, false, {}},
        {"circle of radius -5", "<circle cx=\"50\" cy=\"40\" r=\"-5\"/>", 16, true, {45, 35, 55, 45}},
        {"ellipse", "<ellipse cx=\"50\" cy=\"50\" rx=\"20\" ry=\"10\"/>", 16, true, {30, 40, 70, 60}},
        {"ellipse without ry", "<ellipse cx=\"50\" cy=\"50\" rx=\"20\"/>", 0, false, {}},
        {"line", "<line x1=\"1\" y1=\"2\" x2=\"30\" y2=\"40\"/>", 4, false, {1, 2, 30, 40}},
        {"polyline", "<polyline points=\"0,0 10,0 10,10 5\"/>", 7, false, {0, 0, 10, 10}},
        {"polygon", "<polygon points=\"0 0, 10 0, 10 10\"/>", 10, true, {0, 0, 10, 10}},
        {"polygon of one point", "<polygon points=\"3 3\"/>", 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Document doc = parse(svg(c.element, PLAIN));
        ASSERT_NE(doc, nullptr);
        const std::vector<NSVGshape*> s = shapes(doc.get());
        // The case ends here because s is empty, so s[0] below must not be read, and the bounds of
        // such a case are mere zeros.
        if (c.npts == 0) {
            EXPECT_TRUE(s.empty());
            continue;
        }
        ASSERT_EQ(s.size(), 1u);
        ASSERT_EQ(paths(s[0]).size(), 1u);
        EXPECT_EQ(s[0]->paths->npts, c.npts);
        EXPECT_EQ(s[0]->paths->closed != 0, c.closed);
        // Path and shape carry separate bounds. With a single path in the shape the two must
        // agree.
        expectBounds(s[0]->paths->bounds, c.bounds);
        expectBounds(s[0]->bounds, c.bounds);
    }
}

// A radius given alone serves for both axes, so ry=4 yields 4 and 4. Limiting works per axis:
// rx=50 on a 40 by 20 rect becomes 20 across and 10 down.
TEST(SvgElements, RoundedRectCorners) {
    struct Case {
        const char* radii;
        float rx, ry;
    };
    const Case cases[] = {
        {"rx=\"5\"", 5, 5},
        {"ry=\"4\"", 4, 4},
        {"rx=\"50\"", 20, 10},  // limited to half the width and half the height
        {"rx=\"6\" ry=\"3\"", 6, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radii);
        const Document doc = parse(svg(std::string("<rect x=\"0\" y=\"0\" width=\"40\" height=\"20\" ") + c.radii + "/>", PLAIN));
        ASSERT_NE(doc->shapes, nullptr);
        // Points lie flat in pts as x, y pairs, so point n is at pts[2n] and pts[2n+1].
        const NSVGpath* path = doc->shapes->paths;
        // Starts at (x + rx, y); the first corner ends at (x + w, y + ry).
        EXPECT_FLOAT_EQ(path->pts[0], c.rx);
        EXPECT_FLOAT_EQ(path->pts[1], 0);
        // Index 12 is the x of point 6: the start is point 0, the top side takes points 1 to 3 and
        // the first corner points 4 to 6. With rx=6 and ry=3 the path starts at (6, 0) and this
        // corner ends at (40, 3).
        EXPECT_FLOAT_EQ(path->pts[12], 40);
        EXPECT_FLOAT_EQ(path->pts[13], c.ry);
    }
}

// Runs path data through the parser and checks the newest path by its point count, end point and
// closed flag. Control points are not compared, so the cases for S, T and arcs pin where a curve
// ends and how many segments it has, not its form.
TEST(SvgElements, PathCommands) {
    struct Case {
        const char* d;
        size_t pathCount;
        // One start point plus three per segment, whatever the command: lines, quadratics and arcs
        // are all held as cubics. Four lines, as in the H V h v case, give 13, and a closing
        // segment counts as well, so two lines and Z give 10.
        int npts;      // of the first path listed (the last one created)
        float ex, ey;  // its end point
        bool closed;
    };
    // Relative commands add to the current point. In the H V h v case x runs 10, 30, 25 and y runs
    // 10, 40, 35, so the end is (25, 35). Numbers that follow a completed command repeat it, and
    // those after M repeat as lines, which is why "M10 10 20 20" has one segment.
    const Case cases[] = {
        {"M10 10 20 20", 1, 4, 20, 20, false},
        {"M10 10 L20 20 30 10", 1, 7, 30, 10, false},
        {"m10 10 l10 10 10 -10", 1, 7, 30, 10, false},
        {"M10 10 H30 V40 h-5 v-5", 1, 13, 25, 35, false},
        {"M0 0 C0 10 10 10 10 0 S20 -10 20 0", 1, 7, 20, 0, false},
        {"M0 0 c0 10 10 10 10 0 s10 -10 10 0", 1, 7, 20, 0, false},
        {"M0 0 Q5 10 10 0 T20 0", 1, 7, 20, 0, false},
        {"M0 0 q5 10 10 0 t10 0", 1, 7, 20, 0, false},
        {"M0 0 L10 0 L10 10 Z", 1, 10, 0, 0, true},
        {"M0 0 L10 0 10 10 z L5 5", 2, 4, 5, 5, false},  // after z, lines start from the first point
        {"M0 0 L10 0 M20 20 L30 30", 2, 4, 30, 30, false},
        {"10 10 L5 5 M0 0 L1 1", 1, 4, 1, 1, false},         // numbers and commands before a move
        {"M0 0 X 5 5 L1 1", 1, 4, 1, 1, false},              // an unknown command drops its numbers
        {"M0 0 L1 1 Z 5 5", 1, 7, 0, 0, true},               // numbers after z are dropped
        {"M0,0L10-10", 1, 4, 10, -10, false},
        {"M0 0 L1e1 .5e1", 1, 4, 10, 5, false},
        {"M0 0 a10 10 0 0110 0", 1, 4, 10, 0, false},        // arc flags without separators
        {"M0 0 A0 5 0 0 1 10 0", 1, 4, 10, 0, false},        // a zero radius draws a line
        {"M5 5 A5 5 0 0 0 5 5", 1, 4, 5, 5, false},          // equal end points draw a line
        {"", 0, 0, 0, 0, false},
        {"M5 5", 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        const Document doc = parse(svg(std::string("<path d=\"") + c.d + "\"/>", PLAIN));
        ASSERT_NE(doc, nullptr);
        // Empty data and a move without a line make no shape, rather than a shape with an empty
        // path list.
        if (c.pathCount == 0) {
            EXPECT_EQ(doc->shapes, nullptr);
            continue;
        }
        ASSERT_NE(doc->shapes, nullptr);
        EXPECT_EQ(paths(doc->shapes).size(), c.pathCount);
        // New paths go to the front of the list, so for "M0 0 L10 0 M20 20 L30 30" this is the
        // second subpath, ending at (30, 30).
        const NSVGpath* path = doc->shapes->paths;
        EXPECT_EQ(path->npts, c.npts);
        EXPECT_NEAR(endPoint(path).first, c.ex, 1e-3f);
        EXPECT_NEAR(endPoint(path).second, c.ey, 1e-3f);
        EXPECT_EQ(path->closed != 0, c.closed);
        expectWellFormed(doc.get());
    }
}

// Bounds must come from the extremes of each curve, not from its control points. The first cubic
// has controls at y=40, yet at t=0.5 it reaches 0.375*40 + 0.375*40 = 30. The quadratic peaks at
// 0.25*10 + 0.5*30 + 0.25*10 = 20.
TEST(SvgElements, CurvesHaveExactBounds) {
    struct Case {
        const char* d;
        Box bounds;
    };
    // In the last case the centre is (5, 0.25), since half the chord is 5 and sqrt(50*50 - 5*5) is
    // about 49.75. The left, right and top extremes lie 50 away from it. The bottom one, at 50.25,
    // falls in the gap between the end points, so maxY stays at their y of 50.
    const Case cases[] = {
        {"M0 0 C0 40 40 40 40 0", {0, 0, 40, 30}},              // the curve's peak, not its controls
        {"M10 10 Q20 30 30 10", {10, 10, 30, 20}},
        {"M0 50 A50 50 0 0 1 100 50", {0, 0, 100, 50}},         // upper half circle
        {"M0 50 A5 5 0 0 0 100 50", {0, 50, 100, 100}},         // radii scaled up to reach the end
        {"M0 50 A50 50 0 1 1 10 50", {-45, -49.75f, 55, 50}},   // the large arc: most of the circle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        const Document doc = parse(svg(std::string("<path d=\"") + c.d + "\"/>", PLAIN));
        ASSERT_NE(doc->shapes, nullptr);
        // The wider tolerance allows for the small error of drawing a circle of radius 50 with
        // cubics.
        expectBounds(doc->shapes->bounds, c.bounds, 0.05f);
    }
}

// Checks the flat lists of groups and shapes, both in document order, against the tree that links
// them. The group and rect inside defs must appear in neither list.
TEST(SvgElements, GroupsAndChildren) {
    const Document doc = parse(svg("<g id=\"outer\" transform=\"translate(10 0)\">"
                                   "<rect id=\"a\" x=\"0\" y=\"0\" width=\"5\" height=\"5\"/>"
                                   "<g id=\"inner\" transform=\"scale(2)\"><circle id=\"b\" cx=\"1\" cy=\"1\" r=\"1\"/></g>"
                                   "</g><rect id=\"c\" x=\"0\" y=\"0\" width=\"5\" height=\"5\"/>"
                                   "<defs><g id=\"hidden\"><rect id=\"d\" width=\"5\" height=\"5\"/></g></defs>",
                                   PLAIN));
    expectWellFormed(doc.get());
    const std::vector<NSVGgroup*> g = groups(doc.get());
    ASSERT_EQ(g.size(), 2u);
    EXPECT_STREQ(g[0]->id, "outer");
    EXPECT_STREQ(g[1]->id, "inner");
    // xform accumulates the parents' transforms while localXform holds the group's own. The inner
    // scale(2) keeps its factor and takes on the outer shift of 10, which its local matrix lacks.
    EXPECT_FLOAT_EQ(g[1]->xform[0], 2);
    EXPECT_FLOAT_EQ(g[1]->xform[4], 10);
    EXPECT_FLOAT_EQ(g[1]->localXform[4], 0);
    const std::vector<NSVGshape*> s = shapes(doc.get());
    ASSERT_EQ(s.size(), 3u);
    EXPECT_STREQ(s[0]->id, "a");
    EXPECT_STREQ(s[1]->id, "b");
    EXPECT_STREQ(s[2]->id, "c");
    EXPECT_EQ(s[0]->groupChildNode->parentGroup, g[0]);
    EXPECT_EQ(s[1]->groupChildNode->parentGroup, g[1]);
    // A shape outside any group has no child node, so code that looks for the parent group must
    // test the node first.
    EXPECT_EQ(s[2]->groupChildNode, nullptr);
    // outer holds a, then inner.
    ASSERT_NE(g[0]->children, nullptr);
    EXPECT_EQ(g[0]->children->shape, s[0]);
    ASSERT_NE(g[0]->children->next, nullptr);
    // A child node holds either a shape or a group, and its type tells which of the two pointers
    // to read.
    EXPECT_EQ(g[0]->children->next->type, NSVG_CHILD_GROUP);
    EXPECT_EQ(g[0]->children->next->group, g[1]);
    // The circle covers 0 to 2 on both axes, scale(2) makes that 0 to 4, and the outer translate
    // moves x to 10 to 14.
    expectBounds(s[1]->bounds, {10, 0, 14, 4});
}

// Masks are taken in as clip definitions, so both kinds of element yield a group with isClipPath
// set. Shapes inside them stay in the common shape list, told apart from drawn ones by the
// definition flag.
TEST(SvgElements, ClipAndMaskDefinitions) {
    const Document doc = parse(svg("<clipPath id=\"c\"><rect width=\"5\" height=\"5\"/>"
                                   "<clipPath id=\"nested\"><rect width=\"1\" height=\"1\"/></clipPath>"
                                   "<rect width=\"6\" height=\"6\"/></clipPath>"
                                   "<mask id=\"m\"><circle r=\"2\"/></mask>"
                                   "<rect width=\"7\" height=\"7\" clip-path=\"url(#c)\"/>"
                                   "<rect width=\"8\" height=\"8\" mask=\"url(#m)\" clip-path=\"none\"/>",
                                   PLAIN));
    expectWellFormed(doc.get());
    const std::vector<NSVGgroup*> g = groups(doc.get());
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0]->isClipPath, 1);
    EXPECT_STREQ(g[0]->id, "c");
    EXPECT_EQ(g[1]->isClipPath, 1);
    const std::vector<NSVGshape*> s = shapes(doc.get());
    // Three rects in c, the mask's circle and the two drawn rects.
    ASSERT_EQ(s.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);  // the nested clipPath was ignored, its shape and the one after stay in c
        EXPECT_TRUE(s[size_t(i)]->flags & NSVG_FLAGS_CLIP_DEFINITION);
        EXPECT_STREQ(s[size_t(i)]->clipPathDefinitionId, "c");
        EXPECT_EQ(s[size_t(i)]->groupChildNode->parentGroup, g[0]);
    }
    EXPECT_STREQ(s[3]->clipPathDefinitionId, "m");
    EXPECT_FALSE(s[4]->flags & NSVG_FLAGS_CLIP_DEFINITION);
    EXPECT_TRUE(s[4]->flags & NSVG_FLAGS_CLIP_REFERENCE);
    // The stored reference is the bare id, without url(#), so it can be compared directly with
    // clipPathDefinitionId.
    EXPECT_STREQ(s[4]->clipPathHref, "c");
    EXPECT_FALSE(s[5]->flags & NSVG_FLAGS_CLIP_REFERENCE);  // none after mask clears it
}

TEST(SvgElements, ClipDefinitionsInsideDefsAreListed) {
    // Drawings usually keep their clip paths in defs; the readers of clips find them all the same,
    // while other defs content stays out of the lists.
    const Document doc = parse(svg("<defs><g id=\"kept-out\"><rect width=\"1\" height=\"1\"/></g>"
                                   "<clipPath id=\"c\"><g id=\"inside\"><rect width=\"5\" height=\"5\"/></g>"
                                   "<circle r=\"2\"/></clipPath></defs>"
                                   "<rect width=\"7\" height=\"7\" clip-path=\"url(#c)\"/>",
                                   PLAIN));
    expectWellFormed(doc.get());
    const std::vector<NSVGgroup*> g = groups(doc.get());
    ASSERT_EQ(g.size(), 2u);
    EXPECT_STREQ(g[0]->id, "c");
    EXPECT_EQ(g[0]->isClipPath, 1);
    EXPECT_STREQ(g[1]->id, "inside");
    const std::vector<NSVGshape*> s = shapes(doc.get());
    // The two shapes of the clip and the drawn rect. The rect of the kept-out group would make
    // four.
    ASSERT_EQ(s.size(), 3u);
    // This rect lies in a plain group within the clip. The definition flag must reach it there,
    // not just the clip's direct children.
    EXPECT_TRUE(s[0]->flags & NSVG_FLAGS_CLIP_DEFINITION);
    EXPECT_TRUE(s[1]->flags & NSVG_FLAGS_CLIP_DEFINITION);
    EXPECT_STREQ(s[1]->clipPathDefinitionId, "c");
    EXPECT_TRUE(s[2]->flags & NSVG_FLAGS_CLIP_REFERENCE);
}

// Covers stop order and colour, the two coordinate spaces, stops inherited through references, and
// paints that cannot be resolved.
TEST(SvgElements, Gradients) {
    const std::string defs =
        "<defs>"
        "<linearGradient id=\"lin\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\">"
        "<stop offset=\"1\" stop-color=\"#0000ff\"/><stop offset=\"0\" stop-color=\"red\" stop-opacity=\"0.5\"/>"
        "<stop offset=\"50%\" style=\"stop-color:#00ff00\"/></linearGradient>"
        "<linearGradient id=\"user\" gradientUnits=\"userSpaceOnUse\" x1=\"10\" y1=\"0\" x2=\"30\" y2=\"0\""
        " spreadMethod=\"reflect\" xlink:href=\"#lin\"/>"
        "<radialGradient id=\"rad\" xlink:href=\"#lin\" r=\"0.5\"/>"
        "<linearGradient id=\"loopA\" xlink:href=\"#loopB\"/><linearGradient id=\"loopB\" xlink:href=\"#loopA\"/>"
        "<linearGradient id=\"empty\" xlink:href=\"\"/>"
        "</defs>";
    // The rects share one box, 10 to 30 on both axes, so the sample points below can be worked out
    // from it.
    const std::string rect = "x=\"10\" y=\"10\" width=\"20\" height=\"20\"";
    const Document doc = parse(svg(defs + "<rect " + rect + " fill=\"url(#lin)\" stroke=\"url(#rad)\"/>" +
                                   "<rect " + rect + " fill=\"url(#user)\"/>" +
                                   "<rect " + rect + " fill=\"url(#loopA)\" stroke=\"url(#missing)\"/>" +
                                   "<rect " + rect + " fill=\"url(#empty)\"/>",
                                   PLAIN));
    expectWellFormed(doc.get());
    const std::vector<NSVGshape*> s = shapes(doc.get());
    ASSERT_EQ(s.size(), 4u);

    ASSERT_EQ(s[0]->fill.type, NSVG_PAINT_LINEAR_GRADIENT);
    const NSVGgradientPaint* lin = s[0]->fill.gradient;
    ASSERT_EQ(lin->stopCount, 3);
    // Stops are written in the order 1, 0, 0.5 and must come out sorted by offset, so the
    // half-transparent red is first. Its alpha is 0.5*255 = 127.5 cut to 127.
    EXPECT_EQ(lin->stops[0].color, rgba(255, 0, 0, 127));
    EXPECT_FLOAT_EQ(lin->stops[1].offset, 0.5f);
    EXPECT_EQ(lin->stops[1].color, rgba(0, 255, 0));
    EXPECT_EQ(lin->stops[2].color, rgba(0, 0, 255));
    // Object space: plain numbers are fractions of the box, so the gradient spans the rect.
    float gx, gy;
    // Applies the gradient's matrix to a point of the drawing. For a linear gradient v is the
    // position along the ramp, 0 at the start and 1 at the end. For a radial one (u, v) is the
    // offset from the centre in units of the radius.
    auto toGradient = [](const NSVGgradientPaint* g, float x, float y, float& u, float& v) {
        u = x * g->xform[0] + y * g->xform[2] + g->xform[4];
        v = x * g->xform[1] + y * g->xform[3] + g->xform[5];
    };
    toGradient(lin, 10, 20, gx, gy);
    EXPECT_NEAR(gy, 0, 1e-4f);
    toGradient(lin, 30, 20, gx, gy);
    EXPECT_NEAR(gy, 1, 1e-4f);

    ASSERT_EQ(s[0]->stroke.type, NSVG_PAINT_RADIAL_GRADIENT);
    EXPECT_EQ(s[0]->stroke.gradient->stopCount, 3);  // stops through the reference
    toGradient(s[0]->stroke.gradient, 20, 20, gx, gy);   // the centre of the box
    EXPECT_NEAR(gx, 0, 1e-4f);
    EXPECT_NEAR(gy, 0, 1e-4f);
    toGradient(s[0]->stroke.gradient, 30, 20, gx, gy);   // one radius (half the box) away
    EXPECT_NEAR(gx, 1, 1e-3f);

    ASSERT_EQ(s[1]->fill.type, NSVG_PAINT_LINEAR_GRADIENT);
    EXPECT_EQ(s[1]->fill.gradient->spread, NSVG_SPREAD_REFLECT);
    // This gradient declares no stops, so its linear paint depends on those it takes from lin,
    // while units, ends and spread are its own. The y of 50 lies outside the rect but has no
    // influence, because the gradient runs horizontally.
    toGradient(s[1]->fill.gradient, 20, 50, gx, gy);  // user space: half way from 10 to 30
    EXPECT_NEAR(gy, 0.5f, 1e-4f);

    // loopA and loopB refer to each other, so the search for stops has to give up by itself.
    // Following the references without a bound would hang the parse.
    EXPECT_EQ(s[2]->fill.type, NSVG_PAINT_NONE);    // a reference cycle without stops
    EXPECT_EQ(s[2]->stroke.type, NSVG_PAINT_NONE);  // a missing gradient
    EXPECT_EQ(s[3]->fill.type, NSVG_PAINT_NONE);
}

// Places one rect through different root sizes and view boxes. Document size and bounds are both
// checked, since the view box changes the shapes but not the stated size.
TEST(SvgElements, ViewBoxAndScaling) {
    struct Case {
        const char* label;
        std::string attributes;
        float width, height;
        Box rect;  // of <rect x=10 y=10 width=20 height=10>
    };
    // With a 100 by 50 view in 200 by 200, the axis scales are 2 and 4. Stretching uses both, so y
    // 10 to 20 becomes 40 to 80. Meet takes 2 and centres the spare 100 units: 10*2 + 50 = 70.
    // Slice takes 4, so x 10 to 30 becomes 40 to 120. One inch becomes 72, the resolution parse
    // uses when none is passed.
    const Case cases[] = {
        {"no size: fit the shapes", "", 20, 10, {0, 0, 20, 10}},
        {"size only", "width=\"50\" height=\"40\"", 50, 40, {10, 10, 30, 20}},
        {"none stretches", "width=\"200\" height=\"200\" viewBox=\"0 0 100 50\"", 200, 200, {20, 40, 60, 80}},
        {"meet centres", "width=\"200\" height=\"200\" viewBox=\"0 0 100 50\" preserveAspectRatio=\"xMidYMid meet\"",
         200, 200, {20, 70, 60, 90}},
        {"slice fills", "width=\"200\" height=\"200\" viewBox=\"0 0 100 50\" preserveAspectRatio=\"xMinYMin slice\"",
         200, 200, {40, 40, 120, 80}},
        {"offset view box", "width=\"100\" height=\"100\" viewBox=\"10,10,100,100\"", 100, 100, {0, 0, 20, 10}},
        {"units", "width=\"1in\" height=\"1in\" viewBox=\"0 0 72 72\"", 72, 72, {10, 10, 30, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Document doc = parse(svg("<rect x=\"10\" y=\"10\" width=\"20\" height=\"10\"/>", c.attributes));
        ASSERT_NE(doc->shapes, nullptr);
        EXPECT_FLOAT_EQ(doc->width, c.width);
        EXPECT_FLOAT_EQ(doc->height, c.height);
        expectBounds(doc->shapes->bounds, c.rect);
        // The paths have bounds of their own, which must be scaled along with those of the shape.
        expectBounds(doc->shapes->paths->bounds, c.rect);
    }
}

// Stroke width, dashes and dash offset are all lengths and must grow by the same factor: 3 from
// the group times 200/100 = 2 from the view box, 6 in all. Width 2 becomes 12, the second dash 2
// becomes 12 and the offset 1 becomes 6.
TEST(SvgElements, StrokeScalesWithTransformsAndViewBox) {
    const Document doc = parse(svg("<g transform=\"scale(3)\"><rect width=\"5\" height=\"5\" stroke-width=\"2\""
                                   " stroke-dasharray=\"1 2\" stroke-dashoffset=\"1\"/></g>",
                                   "width=\"200\" height=\"200\" viewBox=\"0 0 100 100\""));
    ASSERT_NE(doc->shapes, nullptr);
    EXPECT_FLOAT_EQ(doc->shapes->strokeWidth, 12);
    EXPECT_FLOAT_EQ(doc->shapes->strokeDashArray[1], 12);
    EXPECT_FLOAT_EQ(doc->shapes->strokeDashOffset, 6);
}

TEST(SvgElements, DuplicatePath) {
    const Document doc = parse(svg("<path d=\"M0 0 L10 10\"/>", PLAIN));
    ASSERT_NE(doc->shapes, nullptr);
    NSVGpath* copy = nsvgDuplicatePath(doc->shapes->paths);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->npts, doc->shapes->paths->npts);
    // The points must lie in a separate buffer. With a shared one, the free below would leave the
    // document pointing at released memory.
    EXPECT_NE(copy->pts, doc->shapes->paths->pts);
    EXPECT_EQ(std::vector<float>(copy->pts, copy->pts + copy->npts * 2),
              std::vector<float>(doc->shapes->paths->pts, doc->shapes->paths->pts + copy->npts * 2));
    EXPECT_EQ(copy->next, nullptr);
    // The caller owns the copy and releases it in two steps. The points go first, because their
    // address is read from the copy itself.
    free(copy->pts);
    free(copy);
    EXPECT_EQ(nsvgDuplicatePath(nullptr), nullptr);
}

}  // namespace
