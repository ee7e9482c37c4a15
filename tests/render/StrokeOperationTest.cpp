// The stroke operation: its choice of approach and flood schedule, the widths it draws around a
// disc for each alignment and approach, and the two approaches side by side.
#include "tests/render/EffectTestSupport.hpp"

#include "engine/render/StrokeOperation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pemlark {
namespace {

using test::RendererFixture;
using test::Rgba;
using test::RgbaImage;
using Approach = StrokeOperation::StrokeRenderApproach;

// Sets the forced approach for one scope.
struct StrokeForcedApproach {
    explicit StrokeForcedApproach(std::optional<Approach> a) { StrokeOperation::forcedRenderApproach = a; }
    ~StrokeForcedApproach() { StrokeOperation::forcedRenderApproach.reset(); }
};

TEST(StrokeOperation, ChoosesJumpFloodingFromWidth45UnlessForced) {
    EXPECT_EQ(StrokeOperation::approachFor(44.9f), Approach::default_);
    EXPECT_EQ(StrokeOperation::approachFor(45), Approach::jumpFlooding);
    {
        StrokeForcedApproach forced(Approach::default_);
        EXPECT_EQ(StrokeOperation::approachFor(200), Approach::default_);
    }
    StrokeForcedApproach forced(Approach::jumpFlooding);
    EXPECT_EQ(StrokeOperation::approachFor(3), Approach::jumpFlooding);
}

TEST(StrokeOperation, FloodScheduleHalvesTheStepDownToOne) {
    const struct {
        float width;
        int64_t initial;
        std::vector<int64_t> floods;
        bool inFirst;
    } cases[] = {
        {45, 32, {16, 8, 4, 2, 1}, false},
        {100, 64, {32, 16, 8, 4, 2, 1}, true},
        {1.5f, 1, {}, true},
        {3, 2, {1}, false},
        {0.25f, 1, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const auto schedule = StrokeOperation::floodSchedule(c.width);
        ASSERT_TRUE(schedule);
        EXPECT_EQ(schedule->initialStep, c.initial);
        EXPECT_EQ(schedule->floodSteps, c.floods);
        EXPECT_EQ(schedule->resultInFirst(), c.inFirst);
    }
    for (const float width : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        EXPECT_FALSE(StrokeOperation::floodSchedule(width)) << width;
}

constexpr Int2 STROKE_SIZE{200, 200};
constexpr float STROKE_DISC_RADIUS = 30;
constexpr Rgba STROKE_BLUE{0, 0, 1, 1};

RgbaImage strokeDisc() {
    RgbaImage image(STROKE_SIZE);
    for (int64_t y = 0; y < STROKE_SIZE.y; ++y)
        for (int64_t x = 0; x < STROKE_SIZE.x; ++x)
            if (std::hypot(float(x) - 100, float(y) - 100) <= STROKE_DISC_RADIUS) image.at(x, y) = STROKE_BLUE;
    return image;
}

RgbaImage strokeRender(const RgbaImage& image, const StrokeNode& node) {
    RendererFixture f;
    const auto target = test::rgbaTexture(f, image);
    return test::renderOnto(f, target, {node});
}

// Red along a ray from the centre, in pixels (a diagonal step is √2 long).
float strokeRedAlong(const RgbaImage& image, int64_t dx, int64_t dy) {
    float red = 0;
    for (int64_t k = 0; k < 100; ++k) red += image.at(100 + k * dx, 100 + k * dy)[0];
    return red * std::hypot(float(dx), float(dy));
}

TEST(StrokeOperation, DrawsTheWidthAroundADiscForEachAlignmentAndApproach) {
    const struct {
        const char* label;
        StrokeAlignment alignment;
    } alignments[] = {{"inside", StrokeAlignment::inside},
                      {"center", StrokeAlignment::center},
                      {"outside", StrokeAlignment::outside}};
    const struct {
        float width;
        std::optional<Approach> forced;
    } widths[] = {{4, std::nullopt}, {10.5f, std::nullopt}, {10.5f, Approach::jumpFlooding}, {25, std::nullopt},
                  {25, Approach::jumpFlooding}, {50, std::nullopt}};
    const RgbaImage disc = strokeDisc();
    for (const auto& a : alignments)
        for (const auto& w : widths)
            for (const bool antialias : {false, true}) {
                SCOPED_TRACE(::testing::Message() << a.label << " width " << w.width << (w.forced ? " forced" : "")
                                                  << (antialias ? " antialiased" : ""));
                if (a.alignment == StrokeAlignment::inside && w.width > STROKE_DISC_RADIUS) continue;
                StrokeForcedApproach forced(w.forced);
                const RgbaImage got = strokeRender(disc, StrokeNode(w.width, a.alignment, RGBAColor(1, 0, 0, 1), antialias));
                for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, -1}, std::pair{-1, 1}})
                    EXPECT_NEAR(strokeRedAlong(got, dx, dy), w.width, 1.0f) << "ray " << dx << ", " << dy;
                // The content stays where the stroke does not cover it.
                const Rgba centre = got.at(100, 100);
                if (a.alignment != StrokeAlignment::inside || w.width < STROKE_DISC_RADIUS - 1) {
                    for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(centre[c], STROKE_BLUE[c], 1e-3f);
                }
                EXPECT_EQ(got.at(2, 2)[3], 0.0f);
            }
}

// A disc and a bar with a notch: the two approaches leave the same picture at the widths where
// one hands over to the other.
TEST(StrokeOperation, BothApproachesAgreeAtWidths40To50) {
    RgbaImage shape = strokeDisc();
    for (int64_t y = 90; y < 110; ++y)
        for (int64_t x = 100; x < 150; ++x)
            if (!(x > 120 && x < 126 && y < 100)) shape.at(x, y) = {0, 0.5f, 0.5f, 1};
    for (const float width : {40.0f, 44.0f, 47.5f, 50.0f})
        for (const StrokeAlignment alignment : {StrokeAlignment::inside, StrokeAlignment::center, StrokeAlignment::outside}) {
            SCOPED_TRACE(::testing::Message() << "width " << width << " alignment " << int(alignment));
            const StrokeNode node(width, alignment, RGBAColor(1, 0.5f, 0, 0.75f), true);
            RgbaImage twoPass({1, 1}), flooded({1, 1});
            {
                StrokeForcedApproach forced(Approach::default_);
                twoPass = strokeRender(shape, node);
            }
            {
                StrokeForcedApproach forced(Approach::jumpFlooding);
                flooded = strokeRender(shape, node);
            }
            size_t differing = 0;
            float largest = 0;
            for (size_t i = 0; i < twoPass.pixels.size(); ++i)
                for (size_t c = 0; c < 4; ++c) {
                    const float d = std::fabs(twoPass.pixels[i][c] - flooded.pixels[i][c]);
                    largest = std::max(largest, d);
                    if (d > 0.02f) ++differing;
                }
            EXPECT_LT(differing, twoPass.pixels.size() / 500) << "largest difference " << largest;
        }
}

// The approaches a band of the width is drawn with: its own, and the other one forced.
std::vector<std::optional<Approach>> strokeApproaches(float width) {
    return {std::nullopt, StrokeOperation::approachFor(width) == Approach::jumpFlooding ? Approach::default_
                                                                                         : Approach::jumpFlooding};
}

bool strokeSameRgba(const Rgba& a, const Rgba& b, float tolerance = 1e-3f) {
    for (size_t c = 0; c < 4; ++c)
        if (std::fabs(a[c] - b[c]) > tolerance) return false;
    return true;
}

// A block of half alpha with hard edges: the pixels deeper inside than the band keep their
// colour (for an outside band every pixel of the block), and an outside band lies beyond the
// edge in full, for each approach and with or without antialiasing.
TEST(StrokeOperation, ContentOfHalfAlphaKeepsItsColourInsideTheEdge) {
    constexpr Rgba HALF_AMBER{0.4f, 0.3f, 0.1f, 0.5f};  // premultiplied
    constexpr int64_t LOW = 60, HIGH = 140;             // the block's pixels: LOW .. HIGH - 1
    RgbaImage block(STROKE_SIZE);
    for (int64_t y = LOW; y < HIGH; ++y)
        for (int64_t x = LOW; x < HIGH; ++x) block.at(x, y) = HALF_AMBER;
    const struct {
        const char* label;
        StrokeAlignment alignment;
        float untouchedDepth;  // in pixels from the edge, of the pixels that keep their colour
    } alignments[] = {{"outside", StrokeAlignment::outside, 0},
                      {"center", StrokeAlignment::center, 0.5f},
                      {"inside", StrokeAlignment::inside, 1}};
    for (const float width : {6.0f, 50.0f})
        for (const auto& a : alignments)
            for (const auto approach : strokeApproaches(width))
                for (const bool antialias : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << a.label << " width " << width << (approach ? " forced" : "")
                                                      << (antialias ? " antialiased" : ""));
                    if (a.alignment == StrokeAlignment::inside && width > 30) continue;
                    StrokeForcedApproach forced(approach);
                    const RgbaImage got = strokeRender(block, StrokeNode(width, a.alignment, RGBAColor(0, 0, 0, 1), antialias));
                    const float untouched = a.untouchedDepth * width + 1;
                    size_t changed = 0;
                    for (int64_t y = LOW; y < HIGH; ++y)
                        for (int64_t x = LOW; x < HIGH; ++x) {
                            const int64_t depth = std::min({x - LOW, y - LOW, HIGH - 1 - x, HIGH - 1 - y});
                            if (float(depth) + 0.5f >= untouched && !strokeSameRgba(got.at(x, y), HALF_AMBER)) ++changed;
                        }
                    EXPECT_EQ(changed, 0u) << "the middle " << got.at(100, 100)[0] << ", " << got.at(100, 100)[3];
                    if (a.alignment != StrokeAlignment::outside) continue;
                    for (int64_t d = 1; float(d) + 0.5f < width; ++d)
                        for (const auto& [x, y] : {std::pair{LOW - d, int64_t(100)}, std::pair{HIGH - 1 + d, int64_t(100)},
                                                   std::pair{int64_t(100), LOW - d}})
                            ASSERT_TRUE(strokeSameRgba(got.at(x, y), {0, 0, 0, 1})) << "band at " << x << ", " << y;
                    EXPECT_EQ(got.at(LOW - int64_t(width) - 2, 100)[3], 0.0f) << "clear beyond the band";
                }
}

// A disc with an edge smoothed over two pixels, opaque and at half alpha, and the bands around
// it: the content of full strength keeps its colour up to the band, which takes over where the
// content's coverage ends, leaving no seam of the background (or of the content's colour) where
// they meet.
TEST(StrokeOperation, AnAntialiasedEdgeMeetsTheBandWithoutASeam) {
    constexpr float RADIUS = 40;
    const auto softDisc = [&](float strength) {
        RgbaImage image(STROKE_SIZE);
        for (int64_t y = 0; y < STROKE_SIZE.y; ++y)
            for (int64_t x = 0; x < STROKE_SIZE.x; ++x) {
                const float r = std::hypot(float(x) - 100, float(y) - 100);
                const float alpha = strength * std::clamp((RADIUS - r) / 2 + 0.5f, 0.0f, 1.0f);
                image.at(x, y) = {0, 0, alpha, alpha};
            }
        return image;
    };
    const RgbaImage opaqueDisc = softDisc(1), halfDisc = softDisc(0.5f);
    const Rgba red{1, 0, 0, 1};
    for (const float width : {6.0f, 50.0f})
        for (const auto approach : strokeApproaches(width))
            for (const bool antialias : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "width " << width << (approach ? " forced" : "")
                                                  << (antialias ? " antialiased" : ""));
                StrokeForcedApproach forced(approach);
                const auto render = [&](const RgbaImage& disc, StrokeAlignment alignment) {
                    return strokeRender(disc, StrokeNode(width, alignment, RGBAColor(1, 0, 0, 1), antialias));
                };
                size_t seams = 0, darkened = 0, centreSeams = 0, tinted = 0, alphaChanged = 0;
                const RgbaImage outside = render(opaqueDisc, StrokeAlignment::outside);
                const RgbaImage halfOutside = render(halfDisc, StrokeAlignment::outside);
                const RgbaImage center = render(opaqueDisc, StrokeAlignment::center);
                const std::optional<RgbaImage> inside =
                    width < RADIUS ? std::optional(render(opaqueDisc, StrokeAlignment::inside)) : std::nullopt;
                for (int64_t y = 0; y < STROKE_SIZE.y; ++y)
                    for (int64_t x = 0; x < STROKE_SIZE.x; ++x) {
                        const float r = std::hypot(float(x) - 100, float(y) - 100);
                        // Outside: covered all the way out to the band's end.
                        if (r <= RADIUS + width - 1.5f && outside.at(x, y)[3] < 0.99f) ++seams;
                        // Of half alpha: the content of full strength untouched.
                        if (halfDisc.at(x, y)[3] == 0.5f && !strokeSameRgba(halfOutside.at(x, y), halfDisc.at(x, y)))
                            ++darkened;
                        // Centre: the band over both sides of the edge, in full.
                        if (std::fabs(r - RADIUS) <= width / 2 - 1.5f && !strokeSameRgba(center.at(x, y), red, 0.01f))
                            ++centreSeams;
                        if (!inside) continue;
                        // Inside: the band within the content's alpha, the soft edge in its colour.
                        const Rgba& in = opaqueDisc.at(x, y);
                        const Rgba& out = inside->at(x, y);
                        if (std::fabs(out[3] - in[3]) > 1e-3f) ++alphaChanged;
                        if (in[3] > 0.01f && in[3] < 1 && (out[0] / out[3] < 0.98f || out[2] / out[3] > 0.02f)) ++tinted;
                    }
                EXPECT_EQ(seams, 0u) << "outside: pixels short of full cover between the disc and the band's end";
                EXPECT_EQ(darkened, 0u) << "outside: pixels of the half-alpha disc changed inside its edge";
                EXPECT_EQ(centreSeams, 0u) << "centre: pixels of the band not in its colour";
                EXPECT_EQ(alphaChanged, 0u) << "inside: pixels whose alpha changed";
                EXPECT_EQ(tinted, 0u) << "inside: pixels of the soft edge not in the band's colour";
            }
}

TEST(StrokeOperation, ForcedJumpFloodingWithoutAFiniteWidthDrawsNothing) {
    StrokeForcedApproach forced(Approach::jumpFlooding);
    const RgbaImage disc = strokeDisc();
    for (const float width : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(width);
        const RgbaImage got = strokeRender(disc, StrokeNode(width, StrokeAlignment::outside, RGBAColor(1, 0, 0, 1), true));
        for (size_t i = 0; i < got.pixels.size(); ++i) ASSERT_EQ(got.pixels[i], disc.pixels[i]) << "pixel " << i;
    }
}

}  // namespace
}  // namespace pemlark
