// GPU vector nodes rendered through the Renderer on the software GPU: fills and strokes against
// their analytic coverage (pixels within a pixel of an outline are not judged), alignments,
// groups, gradients, and the data's lookup, capture and release across renders.
#include "tests/render/EffectTestSupport.hpp"

#include "engine/render/GPUVectorBufferManager.hpp"
#include "engine/render/GPUVectorNode.hpp"
#include "engine/render/GPUVectorOperation.hpp"
#include "engine/render/TSSAContext.hpp"
#include "tests/testkit/TestNumbers.hpp"

#include <cairo.h>

#include <cmath>
#include <functional>
#include <future>
#include <vector>

namespace pemlark {
namespace {

using Cmd = VectorPathCommand;
using test::Rgba;
using test::RgbaImage;

constexpr Int2 GPU_VECTOR_TARGET{96, 96};

struct GPUVectorFixture : test::RendererFixture {
    std::shared_ptr<GPUVectorBufferManager> buffers = std::make_shared<GPUVectorBufferManager>();
    GPUVectorFixture() {
        renderer->setGPUVectorBuffers(buffers);
        manager->addPool(std::make_shared<GPUVectorBufferManager::DummyResourcePool>(buffers));
    }
    ~GPUVectorFixture() {
        Threads::sync(Threads::rendering(), [] {});
        renderer->waitForLastCommandBuffer();
    }
    RgbaImage render(const std::vector<AnyRenderNode>& nodes, Rgba background = {0, 0, 0, 0}) {
        const auto target = test::rgbaTexture(*this, RgbaImage(GPU_VECTOR_TARGET, background));
        RenderQueue queue;
        queue.push(std::span<const AnyRenderNode>(nodes));
        renderer->render(queue.graph(), RenderTarget(target, gpu::LoadAction::load), RenderMode::editing, false);
        renderer->waitForLastCommandBuffer();
        return test::readRgba(*target);
    }
};

GPUVectorNode nodeOf(VectorShape shape) {
    GPUVectorNode n;
    n.shape = std::move(shape);
    return n;
}

PathStroke strokeOf(float width, RGBAColor color, StrokeAlignment alignment = StrokeAlignment::center) {
    PathStroke s;
    s.color = color;
    s.width = width;
    s.alignment = alignment;
    s.lineCap = LineCapStyle::round;
    s.lineJoin = LineJoinStyle::round;
    return s;
}

// Signed distance to a closed polyline's edges, negative where its winding number is not zero.
double nonZeroSignedDistance(const std::vector<Double2>& polygon, Double2 p) {
    double d = INFINITY;
    int winding = 0;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Double2 a = polygon[j], b = polygon[i], ab = b - a;
        const double t = std::clamp(dot(p - a, ab) / lengthSquared(ab), 0.0, 1.0);
        d = std::min(d, length(p - (a + ab * t)));
        const double side = cross(ab, p - a);
        if (a.y <= p.y && b.y > p.y && side > 0) ++winding;
        if (a.y > p.y && b.y <= p.y && side < 0) --winding;
    }
    return winding != 0 ? -d : d;
}

// Negative inside the band lo < d < hi of a signed distance d.
double band(double d, double lo, double hi) { return std::max(lo - d, d - hi); }

// Checks every pixel centre farther than a pixel from the outline: inside pixels equal `in`,
// outside ones `out`.
void expectCoverage(const RgbaImage& image, const std::function<double(Double2)>& signedDistance, Rgba in, Rgba out) {
    int judged = 0;
    for (int64_t y = 0; y < image.size.y; ++y) {
        for (int64_t x = 0; x < image.size.x; ++x) {
            const double d = signedDistance({double(x) + 0.5, double(y) + 0.5});
            if (std::abs(d) < 1) continue;
            ++judged;
            const Rgba& expected = d < 0 ? in : out;
            for (size_t c = 0; c < 4; ++c)
                ASSERT_NEAR(image.at(x, y)[c], expected[c], 2e-3f) << "pixel " << x << ", " << y << " at " << d;
        }
    }
    EXPECT_GT(judged, image.size.x * image.size.y / 2);
}

const Rgba OPAQUE_RED{1, 0, 0, 1}, OPAQUE_BLUE{0, 0, 1, 1}, TRANSPARENT{0, 0, 0, 0};

TEST(GPUVectorOperation, FillsMatchTheirAnalyticCoverage) {
    GPUVectorFixture f;
    // An ellipse placed by the model-view.
    GPUVectorNode oval = nodeOf({VectorPath{{Cmd::oval(Rect(-20, -15, 40, 30))}}, Fill::color({1, 0, 0, 1}), std::nullopt});
    oval.mv = AffineTransform(2, 0, 0, 2, 48, 48);
    expectCoverage(f.render({oval}),
                   [](Double2 p) {
                       const double x = (p.x - 48) / 40, y = (p.y - 48) / 30;
                       // Distance in pixels, to first order, from the ellipse x² + y² = 1.
                       const double g = std::sqrt(x * x + y * y), grad = std::hypot(x / 40, y / 30) / g;
                       return (g - 1) / grad;
                   },
                   OPAQUE_RED, TRANSPARENT);

    // A self-crossing star fills its centre by the non-zero rule.
    const std::vector<Double2> star{{48, 6}, {73, 84}, {8, 36}, {88, 36}, {23, 84}};
    std::vector<Cmd> commands{Cmd::moveTo(Float2(star[0]))};
    for (size_t i = 1; i < star.size(); ++i) commands.push_back(Cmd::lineTo(Float2(star[i])));
    commands.push_back(Cmd::closePath());
    const RgbaImage image = f.render({nodeOf({VectorPath{commands}, Fill::color({0, 0, 1, 1}), std::nullopt})});
    expectCoverage(image, [&](Double2 p) { return nonZeroSignedDistance(star, p); }, OPAQUE_BLUE, TRANSPARENT);

    // Curves: a quadratic-bounded lens against the sampled curve.
    const VectorPath lens{{Cmd::moveTo({10, 48}), Cmd::quadCurveTo({86, 48}, {48, 0}), Cmd::quadCurveTo({10, 48}, {48, 96}),
                           Cmd::closePath()}};
    std::vector<Double2> outline;
    for (int i = 0; i <= 400; ++i) {
        const double t = i / 400.0, u = 1 - t;
        outline.push_back(Double2(10, 48) * (u * u) + Double2(48, 0) * (2 * u * t) + Double2(86, 48) * (t * t));
    }
    for (int i = 1; i < 400; ++i) {
        const double t = i / 400.0, u = 1 - t;
        outline.push_back(Double2(86, 48) * (u * u) + Double2(48, 96) * (2 * u * t) + Double2(10, 48) * (t * t));
    }
    expectCoverage(f.render({nodeOf({lens, Fill::color({1, 0, 0, 1}), std::nullopt})}),
                   [&](Double2 p) { return nonZeroSignedDistance(outline, p); }, OPAQUE_RED, TRANSPARENT);
}

double polylineDistance(const std::vector<Double2>& points, Double2 p) {
    double d = INFINITY;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const Double2 a = points[i], ab = points[i + 1] - a;
        const double t = std::clamp(dot(p - a, ab) / lengthSquared(ab), 0.0, 1.0);
        d = std::min(d, length(p - (a + ab * t)));
    }
    return d;
}

// Shapes whose pixels do not depend on the anti-aliasing jitter need no anti-aliasing: the
// prediction is checked against renders at every jitter of the high quality. A shape predicted
// alike must draw the same bits at each; the others here are ones the jitter does change.
TEST(GPUVectorOperation, ShapesOnWholePixelsDrawTheSameAtEveryJitter) {
    GPUVectorFixture f;
    const auto polygon = [](std::vector<Float2> points, std::vector<Float2> hole = {}) {
        std::vector<Cmd> commands;
        for (const auto& ring : {points, hole}) {
            if (ring.empty()) continue;
            commands.push_back(Cmd::moveTo(ring[0]));
            for (size_t i = 1; i < ring.size(); ++i) commands.push_back(Cmd::lineTo(ring[i]));
            commands.push_back(Cmd::closePath());
        }
        return VectorPath{commands};
    };
    const Fill red = Fill::color({1, 0, 0, 0.75f});
    GradientFill gradient;
    gradient.gradient.colors = {{RGBAColor(1, 0, 0, 1), 0}, {RGBAColor(0, 0, 1, 1), 1}};
    gradient.end = {96, 0};
    const VectorPath square = polygon({{10, 10}, {50, 10}, {50, 40}, {10, 40}});
    // A diagonal of the fan through pixel centres: (0, 0)–(2, 2) meets (0.5, 0.5).
    const VectorPath ell = polygon({{8, 8}, {60, 8}, {60, 30}, {30, 30}, {30, 70}, {8, 70}});
    const VectorPath framed = polygon({{6, 6}, {90, 6}, {90, 90}, {6, 90}}, {{30, 30}, {30, 60}, {60, 60}, {60, 30}});
    struct Case {
        const char* name;
        VectorShape shape;
        AffineTransform mv;
        bool alike;
    };
    const std::vector<Case> cases{
        {"a square on whole pixels", {square, red, std::nullopt}, AffineTransform::identity, true},
        {"an L shape", {ell, red, std::nullopt}, AffineTransform::identity, true},
        {"a frame around a hole", {framed, red, std::nullopt}, AffineTransform::identity, true},
        {"a square moved by whole pixels and doubled", {square, red, std::nullopt}, AffineTransform(2, 0, 0, 2, 3, -4), true},
        {"an open outline closed by the fill", {VectorPath{{Cmd::moveTo({10, 10}), Cmd::lineTo({50, 10}),
                                                            Cmd::lineTo({50, 40}), Cmd::lineTo({10, 40})}},
                                                 red, std::nullopt},
         AffineTransform::identity, true},
        {"a square off the pixel grid", {square, red, std::nullopt}, AffineTransform(1, 0, 0, 1, 0.3f, 0), false},
        {"a slanted edge", {polygon({{10, 10}, {60, 14}, {60, 50}, {10, 50}}), red, std::nullopt},
         AffineTransform::identity, false},
        {"a turned square", {square, red, std::nullopt}, AffineTransform::forRotation(0.2f, {30, 25}), false},
        {"an oval", {VectorPath{{Cmd::oval(Rect(10, 10, 40, 30))}}, red, std::nullopt}, AffineTransform::identity, false},
        {"a gradient", {square, Fill::gradient(gradient), std::nullopt}, AffineTransform::identity, false},
        {"a stroke", {square, red, strokeOf(3, {0, 0, 1, 1})}, AffineTransform::identity, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GPUVectorOperation::drawsTheSameUnderJitter(c.shape, c.mv), c.alike);
        GPUVectorNode node = nodeOf(c.shape);
        node.mv = c.mv;
        const RgbaImage unjittered = f.render({node});
        int64_t differing = 0;
        for (int64_t step = 1; step < TSSAContext::maxSteps(TSSAContext::AAQuality::high); ++step) {
            node.mv = *TSSAContext::aaOffset(TSSAContext::AAQuality::high, step) * c.mv;
            if (f.render({node}).pixels != unjittered.pixels) ++differing;
        }
        if (c.alike) EXPECT_EQ(differing, 0);
        else EXPECT_GT(differing, 0);
    }
    // Nothing visible draws nothing at any jitter.
    EXPECT_TRUE(GPUVectorOperation::drawsTheSameUnderJitter({VectorPath{{Cmd::oval(Rect(1, 1, 5, 5))}}, std::nullopt, std::nullopt},
                                                            AffineTransform::identity));
}

TEST(GPUVectorOperation, StrokesCoverTheirBandAndBlendOnceWhereTheyCrossThemselves) {
    GPUVectorFixture f;
    // A zigzag that crosses itself; round joins and caps make the band exact.
    const std::vector<Double2> points{{10, 10}, {86, 60}, {80, 10}, {12, 80}, {60, 88}};
    std::vector<Cmd> commands{Cmd::moveTo(Float2(points[0]))};
    for (size_t i = 1; i < points.size(); ++i) commands.push_back(Cmd::lineTo(Float2(points[i])));
    const VectorShape shape{VectorPath{commands}, std::nullopt, strokeOf(9, {0, 0, 1, 0.5f})};
    // Half-transparent blue over opaque white: once gives (0.5, 0.5, 1), twice would be darker.
    const RgbaImage image = f.render({nodeOf(shape)}, {1, 1, 1, 1});
    expectCoverage(image, [&](Double2 p) { return polylineDistance(points, p) - 4.5; }, {0.5f, 0.5f, 1, 1}, {1, 1, 1, 1});
}

TEST(GPUVectorOperation, AlignedStrokesStayOnTheirSideOfTheFill) {
    GPUVectorFixture f;
    const std::vector<Double2> square{{28, 28}, {68, 28}, {68, 68}, {28, 68}};
    const VectorPath path{{Cmd::moveTo({28, 28}), Cmd::lineTo({68, 28}), Cmd::lineTo({68, 68}), Cmd::lineTo({28, 68}),
                           Cmd::closePath()}};
    const auto squareDistance = [&](Double2 p) { return nonZeroSignedDistance(square, p); };
    struct Case {
        const char* label;
        StrokeAlignment alignment;
        std::optional<Fill> fill;
        std::function<double(Double2)> blue;  // negative where the stroke shows
    };
    const Case cases[] = {
        {"inside, invisible fill", StrokeAlignment::inside, Fill::color({1, 0, 0, 0}),
         [&](Double2 p) { return band(squareDistance(p), -6, 0); }},
        {"outside, no fill", StrokeAlignment::outside, std::nullopt,
         [&](Double2 p) { return band(squareDistance(p), 0, 6); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PathStroke stroke = strokeOf(6, {0, 0, 1, 1}, c.alignment);
        stroke.lineJoin = LineJoinStyle::miter;
        const RgbaImage image = f.render({nodeOf({path, c.fill, stroke})});
        // Miter corners of the outside stroke reach beyond the rounded band: judge the sides only.
        expectCoverage(image,
                       [&](Double2 p) {
                           const bool corner = (std::abs(p.x - 48) > 20) && (std::abs(p.y - 48) > 20);
                           return corner ? 0.0 : c.blue(p);
                       },
                       OPAQUE_BLUE, TRANSPARENT);
    }
    // No winding count outlives its shape. The triangle's cover quad spans (45, 58), inside the
    // square but outside the triangle: counts left there would paint it red.
    const VectorShape triangle{VectorPath{{Cmd::moveTo({40, 40}), Cmd::lineTo({90, 40}), Cmd::lineTo({90, 90}),
                                           Cmd::closePath()}},
                               Fill::color({1, 0, 0, 1}), std::nullopt};
    const VectorShape insideStroked{path, Fill::color({1, 0, 0, 0}), strokeOf(6, {0, 0, 1, 1}, StrokeAlignment::inside)};
    EXPECT_EQ(f.render({nodeOf(insideStroked), nodeOf(triangle)}).at(45, 58), TRANSPARENT);
    // The same geometry stored with its fill (colours are not part of the key), drawn later with
    // the fill invisible and a centred stroke: its fill triangles must not leave counts either.
    const VectorShape filledFirst{path, Fill::color({1, 0, 0, 1}), strokeOf(2, {0, 0, 1, 1})};
    (void)f.render({nodeOf(filledFirst)});
    const VectorShape fillHidden{path, Fill::color({1, 0, 0, 0}), strokeOf(2, {0, 0, 1, 1})};
    EXPECT_EQ(f.render({nodeOf(fillHidden), nodeOf(triangle)}).at(45, 58), TRANSPARENT);
}

TEST(GPUVectorOperation, FillAndStrokeAtHalfOpacityDrawAsOneLayer) {
    GPUVectorFixture f;
    const VectorPath path{{Cmd::oval(Rect(24, 24, 48, 48))}};
    GPUVectorNode node = nodeOf({path, Fill::color({1, 0, 0, 1}), strokeOf(8, {1, 0, 0, 1})});
    node.opacity = 0.5f;
    const RgbaImage image = f.render({node});
    // Fill and stroke overlap over half the stroke's width: the group keeps it at 0.5 throughout.
    expectCoverage(image, [](Double2 p) { return length(p - Double2(48, 48)) - 28; }, {0.5f, 0, 0, 0.5f}, TRANSPARENT);
}

// Cairo's anti-aliased fill of the path by the non-zero rule, as coverage 0...1 per pixel.
std::vector<float> cairoCoverage(const VectorPath& path, Int2 size) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, int(size.x), int(size.y));
    cairo_t* cr = cairo_create(surface);
    Float2 current;
    for (const auto& command : path.commands) {
        std::visit(
            [&](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, Cmd::MoveTo>) {
                    cairo_move_to(cr, c.point.x, c.point.y);
                } else if constexpr (std::is_same_v<C, Cmd::LineTo>) {
                    cairo_line_to(cr, c.point.x, c.point.y);
                } else if constexpr (std::is_same_v<C, Cmd::CurveTo>) {
                    cairo_curve_to(cr, c.c1.x, c.c1.y, c.c2.x, c.c2.y, c.point.x, c.point.y);
                } else if constexpr (std::is_same_v<C, Cmd::QuadCurveTo>) {
                    const Float2 c1 = current + (c.c - current) * (2.0f / 3), c2 = c.point + (c.c - c.point) * (2.0f / 3);
                    cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, c.point.x, c.point.y);
                } else if constexpr (std::is_same_v<C, Cmd::CircleArc>) {
                    if (c.negativeDirection) cairo_arc_negative(cr, c.center.x, c.center.y, c.radius, c.startAngle, c.endAngle);
                    else cairo_arc(cr, c.center.x, c.center.y, c.radius, c.startAngle, c.endAngle);
                } else if constexpr (std::is_same_v<C, Cmd::ClosePath>) {
                    cairo_close_path(cr);
                }
            },
            command.value);
        current = command.nextTargetPoint(current);
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
    cairo_surface_flush(surface);
    std::vector<float> coverage(size_t(size.x * size.y));
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int64_t y = 0; y < size.y; ++y)
        for (int64_t x = 0; x < size.x; ++x) coverage[size_t(y * size.x + x)] = float(data[y * stride + x]) / 255;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return coverage;
}

// The GPU fill agrees with Cairo's everywhere but within a pixel of the outline (where Cairo's
// coverage is partial, grown by a pixel).
TEST(GPUVectorOperation, FillsAgreeWithCairoAwayFromTheOutline) {
    GPUVectorFixture f;
    const struct {
        const char* label;
        std::vector<Cmd> commands;
    } cases[] = {
        {"cubic blob", {Cmd::moveTo({10, 20}), Cmd::curveTo({86, 30}, {30, -20}, {70, 10}),
                        Cmd::curveTo({20, 86}, {120, 80}, {60, 100}), Cmd::closePath()}},
        {"s-curve with a loop", {Cmd::moveTo({8, 48}), Cmd::curveTo({88, 48}, {110, 0}, {-10, 0}), Cmd::lineTo({88, 90}),
                                 Cmd::lineTo({8, 90}), Cmd::closePath()}},
        {"pie and ring of arcs",
         {Cmd::moveTo({30, 30}), Cmd::lineTo({55, 30}), Cmd::circleArc({30, 30}, 25, 0, 4.5f, false), Cmd::closePath(),
          Cmd::moveTo({88, 70}), Cmd::circleArc({70, 70}, 18, 0, 2 * test::PI, false), Cmd::closePath(), Cmd::moveTo({78, 70}),
          Cmd::circleArc({70, 70}, 8, 2 * test::PI, 0, true), Cmd::closePath()}},
        {"self-crossing star", {Cmd::moveTo({48, 6}), Cmd::lineTo({73, 84}), Cmd::lineTo({8, 36}), Cmd::lineTo({88, 36}),
                                Cmd::lineTo({23, 84}), Cmd::closePath()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const VectorPath path{c.commands};
        const RgbaImage gpu = f.render({nodeOf({path, Fill::color({1, 0, 0, 1}), std::nullopt})});
        const std::vector<float> cairo = cairoCoverage(path, GPU_VECTOR_TARGET);
        const auto at = [&](int64_t x, int64_t y) { return cairo[size_t(y * GPU_VECTOR_TARGET.x + x)]; };
        int judged = 0;
        for (int64_t y = 0; y < GPU_VECTOR_TARGET.y; ++y) {
            for (int64_t x = 0; x < GPU_VECTOR_TARGET.x; ++x) {
                bool nearOutline = false;
                for (int64_t dy = -1; dy <= 1; ++dy)
                    for (int64_t dx = -1; dx <= 1; ++dx) {
                        const int64_t nx = std::clamp<int64_t>(x + dx, 0, GPU_VECTOR_TARGET.x - 1);
                        const int64_t ny = std::clamp<int64_t>(y + dy, 0, GPU_VECTOR_TARGET.y - 1);
                        const float v = at(nx, ny);
                        if (v > 0 && v < 1) nearOutline = true;
                    }
                if (nearOutline) continue;
                ++judged;
                ASSERT_EQ(gpu.at(x, y)[3], at(x, y)) << "pixel " << x << ", " << y;
            }
        }
        EXPECT_GT(judged, GPU_VECTOR_TARGET.x * GPU_VECTOR_TARGET.y / 2);
    }
}

TEST(GPUVectorOperation, TintsAndSelectionIdsReplaceColoursAndOpacity) {
    GPUVectorFixture f;
    const VectorPath path{{Cmd::oval(Rect(24, 24, 48, 48))}};
    GradientFill gradient;
    gradient.gradient.colors = {{RGBAColor(1, 0, 0, 1), 0}, {RGBAColor(0, 0, 1, 1), 1}};
    gradient.end = {96, 0};
    const auto disc = [](Double2 p) { return length(p - Double2(48, 48)) - 28; };
    GPUVectorNode tinted = nodeOf({path, Fill::gradient(gradient), strokeOf(8, {1, 0, 0, 1})});
    tinted.tint = RGBColor(0, 1, 0);
    tinted.opacity = 0.5f;
    // Tinted fill and stroke at half opacity: one layer of the tint.
    expectCoverage(f.render({tinted}), disc, {0, 0.5f, 0, 0.5f}, TRANSPARENT);
    // An id drawing keeps the tint opaque whatever the opacity, and draws no group.
    tinted.selectionIdRendering = true;
    expectCoverage(f.render({tinted}), disc, {0, 1, 0, 1}, TRANSPARENT);
}

// A sharp miter reaches beyond the shape's total bounds: in a group it is still resolved, so it
// shows as it does without a group and nothing of it waits in the group attachment for a later
// group to composite.
TEST(GPUVectorOperation, GroupedMiterTipsAreResolvedWithTheirShape) {
    GPUVectorFixture f;
    // A spike pointing right with a 31° tip: its miter reaches x = 71, the total bounds end at 63.
    const VectorPath spike{{Cmd::moveTo({20, 37}), Cmd::lineTo({60, 48}), Cmd::lineTo({20, 59}), Cmd::closePath()}};
    PathStroke stroke = strokeOf(6, {1, 0, 0, 1});
    stroke.lineJoin = LineJoinStyle::miter;
    GPUVectorNode node = nodeOf({spike, Fill::color({1, 0, 0, 1}), stroke});
    EXPECT_EQ(f.render({node}).at(67, 48), OPAQUE_RED);
    node.opacity = 0.5f;
    const Rgba tip = f.render({node}).at(67, 48);
    EXPECT_NEAR(tip[3], 0.5f, 2e-3f);
    EXPECT_NEAR(tip[0], 0.5f, 2e-3f);
}

TEST(GPUVectorOperation, GradientsShadeByPositionAndUnmakeableOnesDrawNothing) {
    GPUVectorFixture f;
    const VectorPath square{{Cmd::moveTo({8, 8}), Cmd::lineTo({88, 8}), Cmd::lineTo({88, 88}), Cmd::lineTo({8, 88}),
                             Cmd::closePath()}};
    GradientFill gradient;
    gradient.gradient.colors = {{RGBAColor(1, 0, 0, 1), 0}, {RGBAColor(0, 0, 1, 1), 1}};
    gradient.start = {8, 0};
    gradient.end = {88, 0};
    const RgbaImage image = f.render({nodeOf({square, Fill::gradient(gradient), std::nullopt})});
    for (int64_t x : {10, 30, 48, 70, 86}) {
        SCOPED_TRACE(x);
        const float t = (float(x) + 0.5f - 8) / 80;
        const Rgba& p = image.at(x, 50);
        EXPECT_NEAR(p[0], 1 - t, 0.01f);
        EXPECT_NEAR(p[2], t, 0.01f);
        EXPECT_NEAR(p[3], 1, 1e-3f);
    }
    EXPECT_EQ(image.at(4, 50), TRANSPARENT);

    // A single stop paints its colour throughout.
    GradientFill single = gradient;
    single.gradient.colors = {{RGBAColor(0, 1, 0, 1), 0.3f}};
    const RgbaImage flat = f.render({nodeOf({square, Fill::gradient(single), std::nullopt})});
    expectCoverage(flat, [&](Double2 p) { return std::max(std::abs(p.x - 48), std::abs(p.y - 48)) - 40; },
                   {0, 1, 0, 1}, TRANSPARENT);

    // No stops, start equal to end, a non-finite end: nothing at all, and the next shape's fill
    // is not disturbed by counts left behind.
    GradientFill none = gradient;
    none.gradient.colors.clear();
    GradientFill point = gradient;
    point.end = point.start;
    GradientFill infinite = gradient;
    infinite.end = {test::INF, 0};
    PathStroke gradientStroke = strokeOf(4, {0, 0, 0, 0});
    gradientStroke.color.reset();
    gradientStroke.gradient = point;
    const VectorPath small{{Cmd::moveTo({40, 40}), Cmd::lineTo({56, 40}), Cmd::lineTo({56, 56}), Cmd::lineTo({40, 56}),
                            Cmd::closePath()}};
    for (const GradientFill& g : {none, point, infinite}) {
        const RgbaImage nothing = f.render({nodeOf({square, Fill::gradient(g), gradientStroke}),
                                            nodeOf({small, Fill::color({1, 0, 0, 1}), std::nullopt})});
        expectCoverage(nothing, [&](Double2 p) { return std::max(std::abs(p.x - 48), std::abs(p.y - 48)) - 8; }, OPAQUE_RED, TRANSPARENT);
    }
}

// Fills drawn in one pass of their triangles (a convex fan at any opacity and blend mode, opaque
// source-over fills whose triangles all turn one way) give the bits of the winding count and its
// composite, onto a varied background. The second rendering adds a subpath of three distinct
// points on one line off the target: it covers nothing, but its flat triangle sends the shape
// through the winding count. On 8-bit targets a solid source-over fill blends its colour
// without its fragment function.
TEST(GPUVectorOperation, OnePassFillsDrawTheWindingPassesPixels) {
    GPUVectorFixture f;
    RgbaImage background(GPU_VECTOR_TARGET);
    for (int64_t y = 0; y < background.size.y; ++y)
        for (int64_t x = 0; x < background.size.x; ++x)
            background.at(x, y) = {float(x % 7) / 7, float(y % 5) / 5, float((x + y) % 11) / 11, float((x * y) % 13) / 13};
    const auto polygon = [](std::vector<Float2> points) {
        std::vector<Cmd> commands{Cmd::moveTo(points[0])};
        for (size_t i = 1; i < points.size(); ++i) commands.push_back(Cmd::lineTo(points[i]));
        commands.push_back(Cmd::closePath());
        return commands;
    };
    GradientFill opaqueGradient;
    opaqueGradient.gradient.colors = {{RGBAColor(1, 0.5f, 0, 1), 0}, {RGBAColor(0, 0.3f, 1, 1), 1}};
    opaqueGradient.start = {10, 0};
    opaqueGradient.end = {80, 0};
    GradientFill seeThroughGradient = opaqueGradient;
    seeThroughGradient.gradient.colors[1].color.a = 0.5f;
    std::vector<Cmd> twoSquares = polygon({{10, 10}, {60, 10}, {60, 60}, {10, 60}});
    for (const Cmd& c : polygon({{30, 30}, {85, 30}, {85, 85}, {30, 85}})) twoSquares.push_back(c);
    struct Case {
        const char* label;
        std::vector<Cmd> path;
        Fill fill;
        BlendMode blend = BlendMode::normal;
        float opacity = 1;
        std::optional<PathStroke> stroke;
    };
    const Case cases[] = {
        {"see-through square", polygon({{12, 14}, {80, 9}, {84, 70}, {15, 77}}), Fill::color({0.2f, 0.6f, 0.9f, 0.7f})},
        {"hexagon multiplied at half opacity", polygon({{48, 5}, {86, 27}, {86, 69}, {48, 91}, {10, 69}, {10, 27}}),
         Fill::color({0.9f, 0.4f, 0.1f, 0.8f}), BlendMode::multiply, 0.5f},
        {"opaque oval", {Cmd::oval(Rect(9, 13, 71, 60))}, Fill::color({0.3f, 0.8f, 0.2f, 1})},
        {"opaque gradient square", polygon({{10, 10}, {86, 10}, {86, 86}, {10, 86}}), Fill::gradient(opaqueGradient)},
        {"see-through gradient square", polygon({{10, 10}, {86, 10}, {86, 86}, {10, 86}}),
         Fill::gradient(seeThroughGradient)},
        {"opaque overlapping squares", twoSquares, Fill::color({0.1f, 0.2f, 0.7f, 1})},
        {"see-through overlapping squares", twoSquares, Fill::color({0.1f, 0.2f, 0.7f, 0.6f})},
        {"see-through oval", {Cmd::oval(Rect(9, 13, 71, 60))}, Fill::color({0.3f, 0.8f, 0.2f, 0.5f})},
        {"square under a centred stroke", polygon({{12, 14}, {80, 9}, {84, 70}, {15, 77}}),
         Fill::color({0.8f, 0.1f, 0.5f, 0.4f}), BlendMode::normal, 1, strokeOf(5, {0.1f, 0.1f, 0.1f, 0.9f})},
    };
    // The background as each target format holds it.
    std::vector<std::byte> background16(background.pixels.size() * 8), background8(background.pixels.size() * 4);
    for (size_t i = 0; i < background.pixels.size(); ++i)
        for (size_t c = 0; c < 4; ++c) {
            const uint16_t h = gpu::halfFromFloat(background.pixels[i][c]);
            std::memcpy(background16.data() + (i * 4 + c) * 2, &h, 2);
            const float premultiplied = c == 3 ? background.pixels[i][3] : background.pixels[i][c] * background.pixels[i][3];
            background8[i * 4 + (c == 3 ? 3 : 2 - c)] = std::byte(std::lround(premultiplied * 255));
        }
    for (const TexturePixelFormat format : {TexturePixelFormat::rgba16, TexturePixelFormat::bgra8}) {
        const std::vector<std::byte>& initial = format == TexturePixelFormat::bgra8 ? background8 : background16;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (format == TexturePixelFormat::bgra8 ? " on bgra8" : " on rgba16"));
            for (const AffineTransform& mv :
                 {AffineTransform::identity, AffineTransform(0.96f, 0.28f, -0.28f, 0.96f, 12, -10)}) {
                const auto draw = [&](bool flat) {
                    std::vector<Cmd> path = c.path;
                    if (flat)
                        for (const Cmd& k : polygon({{-400, -400}, {-390, -400}, {-380, -400}})) path.push_back(k);
                    GPUVectorNode node = nodeOf({VectorPath{path}, c.fill, c.stroke});
                    node.blendMode = c.blend;
                    node.opacity = c.opacity;
                    node.mv = mv;
                    const auto target = f.texture(GPU_VECTOR_TARGET, format);
                    Texture::write(initial, *target, std::nullopt, 0);
                    RenderQueue queue;
                    queue.push(AnyRenderNode(node));
                    f.renderer->render(queue.graph(), RenderTarget(target, gpu::LoadAction::load), RenderMode::editing,
                                       false);
                    f.renderer->waitForLastCommandBuffer();
                    return Texture::getPixelData(*target, std::nullopt, 0);
                };
                const std::vector<std::byte> onePass = draw(false), counted = draw(true);
                ASSERT_EQ(onePass.size(), initial.size());
                const size_t pixel = initial.size() / background.pixels.size();
                int changed = 0, differ = 0;
                for (size_t i = 0; i < onePass.size(); i += pixel) {
                    differ += std::memcmp(&onePass[i], &counted[i], pixel) != 0;
                    changed += std::memcmp(&onePass[i], &initial[i], pixel) != 0;
                }
                EXPECT_EQ(differ, 0);
                EXPECT_GT(changed, 1000);
            }
        }
    }
}

TEST(GPUVectorOperation, RendersReuseStoredDataAndReleaseTheirCaptures) {
    GPUVectorFixture f;
    const GPUVectorBufferManager::CacheHandle owner = f.buffers->makeBufferHandle();
    GPUVectorNode a = nodeOf({VectorPath{{Cmd::oval(Rect(10, 10, 30, 30))}}, Fill::color({1, 0, 0, 1}), std::nullopt});
    a.cacheHandle = owner;
    GPUVectorNode b = a;  // the same owner twice in one graph: the second gets the first's data
    b.mv = AffineTransform(1, 0, 0, 1, 46, 46);
    const RgbaImage image = f.render({a, b});
    EXPECT_EQ(f.buffers->bufferCount(), 1);
    EXPECT_EQ(image.at(25, 25), OPAQUE_RED);
    EXPECT_EQ(image.at(71, 71), OPAQUE_RED);
    const auto slot = f.buffers->shapeHandleCache().update([&](auto& s) { return s.get(owner->value()); });
    ASSERT_TRUE(slot);
    ASSERT_EQ(slot->kind, GPUVectorBufferHandleCacheEntry::Kind::handle);
    // Every capture was given back at completion (the completion of a later render follows it).
    f.renderer->renderAsync(RenderGraph{}, f.target(GPU_VECTOR_TARGET), RenderMode::editing).wait();
    EXPECT_EQ(f.buffers->getCapturedBufferEntry(slot->bufferHandle)->capturedCount, 0);
    // The next frame finds the data; its context counts the one heap once, for both nodes.
    std::promise<int64_t> memory;
    RenderQueue queue;
    queue.push({a, b});
    f.renderer->render(queue.graph(), f.target(GPU_VECTOR_TARGET), RenderMode::editing, true,
                       [&](const Renderer::RenderCompletionInfo& info) { memory.set_value(info.totalMemoryUsage); });
    const int64_t total = memory.get_future().get();
    EXPECT_GE(total, GPUVectorBufferManager::HEAP_BUFFER_LENGTH);
    EXPECT_LT(total, 2 * GPUVectorBufferManager::HEAP_BUFFER_LENGTH);
    EXPECT_EQ(f.buffers->bufferCount(), 1);
}

}  // namespace
}  // namespace pemlark
