// The editor overlays: the uniform records and per-segment data made from their nodes, and each
// overlay drawn on real half-float targets, checked at known pixels.
#include "tests/render/EffectTestSupport.hpp"

#include "engine/foundation/Atomic.hpp"
#include "engine/render/OverlayNodes.hpp"

#include <cmath>

namespace pemlark {
namespace {

using test::RendererFixture;
using test::Rgba;
using test::RgbaImage;

constexpr float OVERLAY_PI = 3.14159265358979f;

// Target pixels (y down) into clip space, for a target of the size.
AffineTransform pixelsToClip(Int2 size) { return {2 / float(size.x), 0, 0, -2 / float(size.y), -1, 1}; }

void expectOverlayColor(const Rgba& got, const Rgba& expected, float tolerance = 2e-3f) {
    for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(got[c], expected[c], tolerance) << "channel " << c;
}

void expectMatrix(const gpu::shader::float3x3& m, const AffineTransform& t, float tolerance = 1e-5f) {
    const float expected[3][3] = {{t.a, t.c, 0}, {t.b, t.d, 0}, {t.tx, t.ty, 1}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(m.columns[k].x, expected[k][0], tolerance);
        EXPECT_NEAR(m.columns[k].y, expected[k][1], tolerance);
        EXPECT_NEAR(m.columns[k].z, expected[k][2], tolerance);
    }
}

Float2 applyMatrix(const gpu::shader::float3x3& m, Float2 p) {
    const gpu::shader::float3 q = gpu::shader::mul(m, p.x, p.y, 1);
    return {q.x, q.y};
}

TEST(OverlayUniforms, LineMarginIsTheInverseViewsDiagonalOfLength2_5) {
    const struct {
        const char* label;
        AffineTransform view;
        float margin;
    } cases[] = {
        {"identity", AffineTransform::identity, 2.5f},
        {"zoomed in twice", AffineTransform(2, 0, 0, 2, 40, -7), 1.25f},
        {"rotated a quarter", AffineTransform(0, -1, 1, 0, 0, 0), 2.5f},
        {"singular zero view stands in for itself", AffineTransform(0, 0, 0, 0, 3, 4), 0},
        {"singular view stands in for itself", AffineTransform(1, 1, 1, 1, 0, 0), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_NEAR(lineAntialiasingMargin(c.view), c.margin, 1e-5f);
    }
}

TEST(OverlayUniforms, SegmentsArePlacedAlongTheirLengthAndThickenedByTheMargin) {
    LineNode node(AffineTransform::identity, AffineTransform::identity,
                  {{{0, 0}, {10, 0}, 2}, {{1, 1}, {1, 5}, 1}, {{3, 3}, {3, 3}, 2}}, RGBColor(1, 0, 0));
    const std::vector<PerLineData> data = perLineData(node);
    ASSERT_EQ(data.size(), 3u);
    const struct {
        const char* label;
        AffineTransform placement;
        float width;
    } cases[] = {
        {"horizontal, width 2 gives thickness 4.5", AffineTransform(10, 0, 0, 4.5f, 5, 0), 2},
        {"vertical", AffineTransform(0, -3.5f, 4, 0, 1, 3), 1},
        {"a point collapses to zero length at angle 0", AffineTransform(0, 0, 0, 4.5f, 3, 3), 2},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].label);
        expectMatrix(data[i].transform, cases[i].placement);
        EXPECT_EQ(data[i].width, cases[i].width);
    }
}

TEST(OverlayUniforms, LineAndCircleUniformsCarryColourAndMatrices) {
    const AffineTransform view(2, 0, 0, 2, 10, 0), projection(1, 1, 0, 1, 0, 5);
    LineNode line(view, projection, {{{0, 0}, {1, 0}, 1}}, RGBColor(0.25f, 0.5f, 1), 0.75f);
    line.aaWeight = 0.5f;
    line.invertColorWeight = 0.25f;
    const auto u = lineUniforms(line);
    expectMatrix(u.vp, projection * view);  // the view first: (x, y) → (2x + 2y + 10, 2y + 5)
    expectMatrix(u.vp, AffineTransform(2, 2, 0, 2, 10, 5));
    EXPECT_EQ(u.color.x, 0.25f);
    EXPECT_EQ(u.color.z, 1.0f);
    EXPECT_EQ(u.color.w, 0.75f);
    EXPECT_EQ(u.aaWeight, 0.5f);
    EXPECT_EQ(u.invertColorWeight, 0.25f);

    const auto circle = circleUniforms(CircleNode(AffineTransform(2, 3, 5, 7, 11, 13), {}, RGBAColor(RGBColor(1, 0, 0), 0.5f)));
    expectMatrix(circle.mvp, AffineTransform(2, 3, 5, 7, 11, 13));
    EXPECT_EQ(circle.color.w, 0.5f);
    EXPECT_EQ(gridUniforms(GridNode(RGBAColor(RGBColor(0, 1, 0), 0.25f))).backgroundColor.w, 0.25f);
}

TEST(OverlayUniforms, GuideMatricesTakeTargetPixelsIntoTheGuidesFrame) {
    // Rotated a quarter turn about (10, 0): the pixel 5 below the origin lies on the guide's x axis.
    const AffineTransform rotated = screenToGuide(AffineTransform::identity, {10, 0}, OVERLAY_PI / 2);
    const Float2 g = rotated * Float2{10, 5};
    EXPECT_NEAR(g.x, 5, 1e-5f);
    EXPECT_NEAR(g.y, 0, 1e-5f);

    DrawingGuideSettings settings;
    settings.origin = {3, 4};
    settings.origin2 = {-1, 0};
    settings.size = 12;
    const AffineTransform worldToScreen(2, 0, 0, 2, 100, 0);
    const auto u = drawingGuideUniforms(DrawingGuidesNode(DrawingGuideType::grid, settings, worldToScreen));
    EXPECT_EQ(u.originInScreenSpace.x, 106);
    EXPECT_EQ(u.originInScreenSpace.y, 8);
    EXPECT_EQ(u.origin2InScreenSpace.x, 98);
    const Float2 origin = applyMatrix(u.screenToGuide, {106, 8});
    EXPECT_NEAR(origin.x, 0, 1e-5f);
    EXPECT_NEAR(origin.y, 0, 1e-5f);
    const Float2 second = applyMatrix(u.screenToGuide2, {98, 0});
    EXPECT_NEAR(second.x, 0, 1e-5f);
    EXPECT_NEAR(second.y, 0, 1e-5f);
    EXPECT_EQ(u.size, 12);

    // A singular worldToScreen is its own stand-in: S = W, then the origin is subtracted.
    const AffineTransform singular(0, 0, 0, 0, 5, 6);
    EXPECT_EQ(screenToGuide(singular, {1, 2}, 0), AffineTransform(0, 0, 0, 0, 4, 4));

    const auto ruler = rulerUniforms(RulerNode(RulerType::rectangle, {3, 4}, 0, {20, 10}, 3,
                                               RGBAColor(RGBColor(1, 0, 0), 0.5f), worldToScreen));
    const Float2 rulerOrigin = applyMatrix(ruler.screenToGuide, {106, 8});
    EXPECT_NEAR(rulerOrigin.x, 0, 1e-5f);
    EXPECT_NEAR(rulerOrigin.y, 0, 1e-5f);
    EXPECT_EQ(ruler.rulerType, 2);
    EXPECT_EQ(ruler.lineRulerWidth, 3);
    EXPECT_EQ(ruler.color.w, 0.5f);
}

TEST(OverlayUniforms, PerspectivePointsAndSymmetryAxesFollowTheirModes) {
    const struct {
        PerspectiveDrawingGuideMode mode;
        int points;
    } perspective[] = {{PerspectiveDrawingGuideMode::onePoint, 1},
                       {PerspectiveDrawingGuideMode::twoPoint, 2},
                       {PerspectiveDrawingGuideMode::threePoint, 3}};
    for (const auto& c : perspective) {
        DrawingGuideSettings s;
        s.perspectiveMode = c.mode;
        EXPECT_EQ(drawingGuideUniforms(DrawingGuidesNode(DrawingGuideType::perspective, s, {})).numberOfPerspectivePoints,
                  c.points);
    }
    const struct {
        SymmetryDrawingGuideMode mode;
        int axes;
    } symmetry[] = {{SymmetryDrawingGuideMode::mirror, 1},
                    {SymmetryDrawingGuideMode::quadrant, 2},
                    {SymmetryDrawingGuideMode::octagon, 4}};
    for (const auto& c : symmetry) {
        DrawingGuideSettings s;
        s.symmetryMode = c.mode;
        EXPECT_EQ(drawingGuideUniforms(DrawingGuidesNode(DrawingGuideType::symmetry, s, {})).symmetryAxisCount, c.axes);
    }
}

TEST(OverlayUniforms, MarchingLinesTimeReachesTheShaderAsAFloat) {
    const TextureHandle map(GUID(), {4, 4}, TexturePixelFormat::bgra8);
    EXPECT_EQ(marchingLinesUniforms(MarchingLinesNode(map, -49999.5, 0.5f)).time, -49999.5f);
    EXPECT_EQ(marchingLinesUniforms(MarchingLinesNode(map, -49999.5, 0.5f)).alpha, 0.5f);
}

// A fixture whose engine texture of line filters is a ramp of the blue channel.
struct OverlayFixture : RendererFixture {
    OverlayFixture() {
        RgbaImage ramp({32, 1});
        for (int64_t x = 0; x < 32; ++x) ramp.at(x, 0) = {0, 0, float(x) / 31, 1};
        const auto filters = test::rgbaTexture(*this, ramp);
        lineFiltersHandle().set(filters->handle());
    }
};

const Rgba OVERLAY_UNDER{0, 0, 0.5f, 1};

TEST(OverlayOperations, GridPaintsTheBackgroundOverACheckerboardWithItsLines) {
    OverlayFixture f;
    // An opaque colour: the colour, and every 32nd row and column a line of it a tenth darker on
    // a light colour, a tenth toward white on a dark one.
    struct Opaque {
        RGBColor colour;
        Rgba line;
    };
    const Opaque cases[] = {{RGBColor(1, 0.5f, 0), {0.9f, 0.45f, 0, 1}}, {RGBColor(0, 0, 0.2f), {0.1f, 0.1f, 0.28f, 1}}};
    for (const Opaque& k : cases) {
        SCOPED_TRACE(k.colour.r());
        const auto opaque = test::rgbaTexture(f, RgbaImage({40, 40}, OVERLAY_UNDER));
        const RgbaImage solid = test::renderOnto(f, opaque, {GridNode(RGBAColor(k.colour, 1))});
        const Rgba plain{k.colour.r(), k.colour.g(), k.colour.b(), 1};
        for (int64_t y = 0; y < 40; ++y)
            for (int64_t x = 0; x < 40; ++x)
                expectOverlayColor(solid.at(x, y), x % 32 == 0 || y % 32 == 0 ? k.line : plain);
    }

    const auto clear = test::rgbaTexture(f, RgbaImage({20, 10}, OVERLAY_UNDER));
    const RgbaImage checker = test::renderOnto(f, clear, {GridNode(RGBAColor(RGBColor(0, 0, 0), 0))});
    expectOverlayColor(checker.at(0, 0), {1, 1, 1, 1});
    expectOverlayColor(checker.at(8, 0), {0.8f, 0.8f, 0.8f, 1});
    expectOverlayColor(checker.at(8, 8), {1, 1, 1, 1});
}

TEST(OverlayOperations, CirclesFillTheirDiscsAndLeaveTheRest) {
    OverlayFixture f;
    const Int2 size{40, 16};
    const auto target = test::rgbaTexture(f, RgbaImage(size, OVERLAY_UNDER));
    const std::vector<PerCircleData> circles = {{{6, 8}, 4}, {{20, 8}, 3}, {{34, 8}, 5}};
    const RgbaImage got =
        test::renderOnto(f, target, {CircleNode(pixelsToClip(size), circles, RGBAColor(RGBColor(1, 0, 0), 1))});
    for (const auto& c : circles) {
        SCOPED_TRACE(c.position.x);
        expectOverlayColor(got.at(int64_t(c.position.x), 8), {1, 0, 0, 1});
        expectOverlayColor(got.at(int64_t(c.position.x) - 1, 7), {1, 0, 0, 1});
        // Beyond the rim, inside the circle's quad, the target shows through.
        expectOverlayColor(got.at(int64_t(c.position.x + c.radius) - 1, int64_t(8 + c.radius) - 1), OVERLAY_UNDER);
    }
    expectOverlayColor(got.at(13, 8), OVERLAY_UNDER);
    expectOverlayColor(got.at(20, 1), OVERLAY_UNDER);
}

TEST(OverlayOperations, LinesCoverTheirWidthWithSoftEdges) {
    OverlayFixture f;
    const Int2 size{32, 16};
    const auto target = test::rgbaTexture(f, RgbaImage(size, OVERLAY_UNDER));
    // A horizontal segment along y = 8, 4 pixels wide: rows 6 to 9 lie inside it.
    LineNode node(AffineTransform::identity, pixelsToClip(size), {{{2, 8}, {30, 8}, 4}}, RGBColor(1, 1, 0));
    const RgbaImage got = test::renderOnto(f, target, {node});
    for (int64_t y : {7, 8}) expectOverlayColor(got.at(16, y), {1, 1, 0, 1});
    // The edge rows are partly covered: between the line and the target.
    for (int64_t y : {5, 10}) {
        SCOPED_TRACE(y);
        EXPECT_GT(got.at(16, y)[0], 0.05f);
        EXPECT_LT(got.at(16, y)[0], 0.95f);
    }
    for (int64_t y : {0, 3, 12, 15}) expectOverlayColor(got.at(16, y), OVERLAY_UNDER);
    expectOverlayColor(got.at(0, 8), OVERLAY_UNDER);  // beyond the segment's end
    expectOverlayColor(got.at(31, 8), OVERLAY_UNDER);
}

TEST(OverlayOperations, LinesDrawInvertedAndWithSingularViewsAndSkipPoints) {
    OverlayFixture f;
    const Int2 size{16, 16};
    {
        const auto target = test::rgbaTexture(f, RgbaImage(size, {0.25f, 0.5f, 1, 1}));
        LineNode inverted(AffineTransform::identity, pixelsToClip(size), {{{8, 0}, {8, 16}, 4}}, RGBColor(1, 0, 0));
        inverted.invertColorWeight = 1;
        const RgbaImage got = test::renderOnto(f, target, {inverted});
        expectOverlayColor(got.at(8, 8), {0.75f, 0.5f, 0, 1});
    }
    {
        // An all-zero view has no inverse: the margin is worked out with the view itself and the
        // draw is still encoded, its quads collapsed onto one point.
        const auto target = test::rgbaTexture(f, RgbaImage(size, OVERLAY_UNDER));
        LineNode singular(AffineTransform(0, 0, 0, 0, 0, 0), pixelsToClip(size), {{{0, 8}, {16, 8}, 4}},
                          RGBColor(0, 1, 0));
        const RgbaImage got = test::renderOnto(f, target, {singular});
        for (const Rgba& p : got.pixels) expectOverlayColor(p, OVERLAY_UNDER);
    }
    {
        const auto target = test::rgbaTexture(f, RgbaImage(size, OVERLAY_UNDER));
        LineNode point(AffineTransform::identity, pixelsToClip(size), {{{8, 8}, {8, 8}, 6}}, RGBColor(0, 1, 0));
        LineNode none(AffineTransform::identity, pixelsToClip(size), {}, RGBColor(0, 1, 0));
        const RgbaImage got = test::renderOnto(f, target, {point, none});
        for (const Rgba& p : got.pixels) expectOverlayColor(p, OVERLAY_UNDER);
    }
}

// Guides draw one-pixel lines in the guide's frame: with the origin on a pixel centre, the lines
// of a grid of spacing 10 cover the pixels 10 apart exactly.
TEST(OverlayOperations, DrawingGuidesDrawTheirLinesInTheGuidesFrame) {
    OverlayFixture f;
    const Int2 size{32, 24};
    DrawingGuideSettings grid;
    grid.opacity = 1;
    grid.size = 10;
    grid.origin = {0.25f, 0.25f};
    grid.color = RGBColor(1, 0, 0);
    const AffineTransform doubled(2, 0, 0, 2, 0, 0);  // world (0.25, 0.25) is pixel centre (0, 0)
    const auto target = test::rgbaTexture(f, RgbaImage(size));
    const RgbaImage got = test::renderOnto(f, target, {DrawingGuidesNode(DrawingGuideType::grid, grid, doubled)});
    for (int64_t x : {0, 20}) expectOverlayColor(got.at(x, 7), {1, 0, 0, 1});
    for (int64_t y : {0, 20}) expectOverlayColor(got.at(13, y), {1, 0, 0, 1});
    for (int64_t x : {5, 10, 13, 31}) expectOverlayColor(got.at(x, 7), {0, 0, 0, 0});

    // Symmetry axes through the origin, turned a quarter: the mirror axis, the frame's x axis,
    // runs vertically, as the strokes mirror across it.
    DrawingGuideSettings symmetry;
    symmetry.origin = {10.5f, 6.5f};
    symmetry.rotation = OVERLAY_PI / 2;
    symmetry.opacity = 0.5f;
    symmetry.color = RGBColor(0, 1, 0);
    const auto mirrorTarget = test::rgbaTexture(f, RgbaImage(size));
    const RgbaImage mirror = test::renderOnto(
        f, mirrorTarget, {DrawingGuidesNode(DrawingGuideType::symmetry, symmetry, AffineTransform::identity)});
    for (int64_t y : {0, 6, 20}) expectOverlayColor(mirror.at(10, y), {0, 0.5f, 0, 0.5f});
    for (int64_t x : {0, 3, 30}) expectOverlayColor(mirror.at(x, 6), {0, 0, 0, 0});
    symmetry.symmetryMode = SymmetryDrawingGuideMode::quadrant;
    const auto quadrantTarget = test::rgbaTexture(f, RgbaImage(size));
    const RgbaImage quadrant = test::renderOnto(
        f, quadrantTarget, {DrawingGuidesNode(DrawingGuideType::symmetry, symmetry, AffineTransform::identity)});
    for (int64_t x : {0, 30}) expectOverlayColor(quadrant.at(x, 6), {0, 0.5f, 0, 0.5f});
    expectOverlayColor(quadrant.at(10, 20), {0, 0.5f, 0, 0.5f});
    expectOverlayColor(quadrant.at(3, 20), {0, 0, 0, 0});
}

// Perspective rays every 10 degrees from each vanishing point, in the point's own colour; the
// isometric grid's first family of lines is vertical.
TEST(OverlayOperations, PerspectiveAndIsometricGuidesDrawFromTheirOrigins) {
    OverlayFixture f;
    const Int2 size{40, 30};
    DrawingGuideSettings perspective;
    perspective.opacity = 1;
    perspective.perspectiveMode = PerspectiveDrawingGuideMode::twoPoint;
    perspective.origin = {10.5f, 10.5f};
    perspective.origin2 = {30.5f, 20.5f};
    perspective.origin3 = {0.5f, 28.5f};  // not drawn with two points
    perspective.color = RGBColor(1, 0, 0);
    perspective.color2 = RGBColor(0, 1, 0);
    perspective.color3 = RGBColor(0, 0, 1);
    const auto target = test::rgbaTexture(f, RgbaImage(size));
    const RgbaImage got = test::renderOnto(
        f, target, {DrawingGuidesNode(DrawingGuideType::perspective, perspective, AffineTransform::identity)});
    // Pixels on one point's ray and off the other's.
    expectOverlayColor(got.at(16, 10), {1, 0, 0, 1});  // first point's horizontal ray
    expectOverlayColor(got.at(10, 25), {1, 0, 0, 1});  // its vertical ray
    expectOverlayColor(got.at(30, 5), {0, 1, 0, 1});   // second point's vertical ray
    expectOverlayColor(got.at(11, 28), {0, 0, 0, 0});  // on the third point's ray only

    DrawingGuideSettings isometric;
    isometric.opacity = 1;
    isometric.size = 8;
    isometric.origin = {4.5f, 0};
    isometric.color = RGBColor(1, 1, 1);
    const auto isoTarget = test::rgbaTexture(f, RgbaImage(size));
    const RgbaImage iso = test::renderOnto(
        f, isoTarget, {DrawingGuidesNode(DrawingGuideType::isometric, isometric, AffineTransform::identity)});
    for (int64_t x : {4, 12, 20}) expectOverlayColor(iso.at(x, 5), {1, 1, 1, 1});
    // Between the vertical lines a diagonal family passes through some pixels, never all.
    int64_t lit = 0;
    for (int64_t x = 5; x < 12; ++x) lit += iso.at(x, 5)[3] > 0.5f ? 1 : 0;
    EXPECT_LT(lit, 7);
}

TEST(OverlayOperations, ShapeGuidesAndTheRulerOutlineTheirShapes) {
    OverlayFixture f;
    const Int2 size{40, 30};
    DrawingGuideSettings rectangle;
    rectangle.opacity = 1;
    rectangle.origin = {20.5f, 15.5f};
    rectangle.shapeSize = {20, 10};  // edges through the pixel centres of columns 10 and 30, rows 10 and 20
    rectangle.color = RGBColor(0, 0, 1);
    const auto target = test::rgbaTexture(f, RgbaImage(size, {0, 0, 0, 0}));
    const RgbaImage got = test::renderOnto(
        f, target, {DrawingGuidesNode(DrawingGuideType::rectangle, rectangle, AffineTransform::identity)});
    expectOverlayColor(got.at(10, 15), {0, 0, 1, 1});
    expectOverlayColor(got.at(30, 12), {0, 0, 1, 1});
    expectOverlayColor(got.at(20, 10), {0, 0, 1, 1});
    expectOverlayColor(got.at(20, 15), {0, 0, 0, 0});
    expectOverlayColor(got.at(3, 3), {0, 0, 0, 0});

    DrawingGuideSettings ellipse = rectangle;
    const auto ellipseTarget = test::rgbaTexture(f, RgbaImage(size));
    const RgbaImage round = test::renderOnto(
        f, ellipseTarget, {DrawingGuidesNode(DrawingGuideType::ellipse, ellipse, AffineTransform::identity)});
    expectOverlayColor(round.at(10, 15), {0, 0, 1, 1});
    expectOverlayColor(round.at(20, 20), {0, 0, 1, 1});
    expectOverlayColor(round.at(20, 15), {0, 0, 0, 0});
    expectOverlayColor(round.at(11, 11), {0, 0, 0, 0});  // the rectangle's corner lies off the ellipse

    // A line ruler 3 pixels wide along y = 8.5, over the target.
    const auto rulerTarget = test::rgbaTexture(f, RgbaImage(size, OVERLAY_UNDER));
    const RgbaImage ruler = test::renderOnto(
        f, rulerTarget,
        {RulerNode(RulerType::line, {0, 8.5f}, 0, {}, 3, RGBAColor(RGBColor(1, 1, 1), 1), AffineTransform::identity)});
    for (int64_t y : {7, 8, 9}) expectOverlayColor(ruler.at(25, y), {1, 1, 1, 1});
    for (int64_t y : {5, 11}) expectOverlayColor(ruler.at(25, y), OVERLAY_UNDER);
}

TEST(OverlayOperations, MarchingLinesDrawOnlyTheSelectionsEdge) {
    // Over clear: white, the black of finished areas, the red of an area being drawn; over the
    // black of a map that selects everything else, that red outline alone, not the map's border.
    struct Case {
        Rgba selected, around;
    };
    for (const Case c : {Case{{1, 1, 1, 1}, {0, 0, 0, 0}}, Case{{0, 0, 0, 1}, {0, 0, 0, 0}},
                         Case{{1, 0, 0, 1}, {0, 0, 0, 0}}, Case{{1, 0, 0, 1}, {0, 0, 0, 1}}}) {
        const Rgba selected = c.selected;
        SCOPED_TRACE(::testing::Message() << "selected pixels " << selected[0] << ", " << selected[1] << ", "
                                          << selected[2] << ", " << selected[3] << " around alpha " << c.around[3]);
        OverlayFixture f;
        const Int2 size{16, 16};
        RgbaImage selection(size, c.around);
        for (int64_t y = 4; y < 12; ++y)
            for (int64_t x = 4; x < 12; ++x) selection.at(x, y) = selected;
        const auto map = test::rgbaTexture(f, selection);
        const auto target = test::rgbaTexture(f, RgbaImage(size, OVERLAY_UNDER));
        const RgbaImage got = test::renderOnto(f, target, {MarchingLinesNode(map->handle(), 0.0, 1)});
        for (const auto& [x, y] : {std::pair{4, 6}, {11, 7}, {8, 4}, {9, 11}}) {
            SCOPED_TRACE(::testing::Message() << x << ", " << y);
            const Rgba p = got.at(x, y);
            EXPECT_EQ(p[3], 1.0f);
            EXPECT_TRUE(p[0] == p[1] && p[1] == p[2] && (p[0] < 0.01f || p[0] > 0.99f)) << p[0];
        }
        for (const auto& [x, y] : {std::pair{7, 7}, {1, 1}, {3, 6}, {12, 6}, {0, 8}, {15, 8}, {8, 0}, {8, 15}}) {
            SCOPED_TRACE(::testing::Message() << x << ", " << y);
            expectOverlayColor(got.at(x, y), OVERLAY_UNDER);
        }
    }
}

TEST(OverlayOperations, BrushCursorOutlineTracesTheShapesEdgeAndDiscardsTheRest) {
    OverlayFixture f;
    RgbaImage disc({16, 16});
    for (int64_t y = 0; y < 16; ++y)
        for (int64_t x = 0; x < 16; ++x)
            if (std::hypot(float(x) - 7.5f, float(y) - 7.5f) < 6) disc.at(x, y) = {1, 1, 1, 1};
    const auto shape = test::rgbaTexture(f, disc);
    const Int2 size{32, 32};
    const auto target = test::rgbaTexture(f, RgbaImage(size, {0.1f, 0.1f, 0.1f, 1}));
    // The shape's 16 texels over pixels 8 to 23: the unit square centred on (16, 16), 16 pixels wide.
    const AffineTransform mvp = pixelsToClip(size) * AffineTransform(16, 0, 0, 16, 16, 16);
    const RgbaImage got = test::renderOnto(f, target, {BrushCursorOutlineNode(shape->handle(), mvp, 1)});
    expectOverlayColor(got.at(8 + 2, 8 + 7), {1, 1, 1, 1});  // the disc's leftmost texel, on a dark target
    expectOverlayColor(got.at(16, 16), {0.1f, 0.1f, 0.1f, 1});
    expectOverlayColor(got.at(9, 9), {0.1f, 0.1f, 0.1f, 1});
    expectOverlayColor(got.at(2, 2), {0.1f, 0.1f, 0.1f, 1});
}

}  // namespace
}  // namespace pemlark
