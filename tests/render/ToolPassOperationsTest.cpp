// The brush and fill-tool passes and the seamless texture: the fill tool's plan (regions,
// specialisations, uniforms) and the passes drawn on real half-float targets.
#include "tests/render/EffectTestSupport.hpp"

#include "engine/render/ToolPassNodes.hpp"

#include <cmath>

namespace pemlark {
namespace {

using test::RendererFixture;
using test::Rgba;
using test::RgbaImage;
using Plan = FillToolCompositePlan;

// The default tolerance leaves room for half-float storage, whose steps just below 1 are about
// 0.0005, and for rounding in the blend.
void expectToolColor(const Rgba& got, const Rgba& expected, float tolerance = 2e-3f) {
    for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(got[c], expected[c], tolerance) << "channel " << c;
}

// The texture handle is never drawn from here. Plan::make takes the node and two sizes, so the
// plan tests run without a renderer.
FillToolCompositeNode fillNode(IntRect region, RGBAColor reference = RGBAColor(RGBColor(0, 0, 0), 1)) {
    return FillToolCompositeNode(TextureHandle(GUID(), {64, 64}, TexturePixelFormat::rgba16), region,
                                 IntRect(0, 0, 64, 64), RGBColor(1, 0, 0), reference);
}

TEST(FillToolCompositePlan, AutomaticBlendFollowsTheReferenceAlphaByte) {
    // The middle alphas lie on either side of the switch: 0.008 · 255 = 2.04 gives byte 2 and
    // 0.012 · 255 = 3.06 gives byte 3. Blend 2 is behind and 1 is in front.
    const struct {
        const char* label;
        float alpha;
        int64_t blend, thresholdMode;
    } cases[] = {
        {"alpha 0: behind, measured against transparency", 0, 2, 1},
        {"byte 2 composites behind", 0.008f, 2, 0},
        {"byte 3 composites in front", 0.012f, 1, 0},
        {"opaque", 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Plan plan = Plan::make(fillNode({4, 4, 8, 8}, RGBAColor(RGBColor(0, 0, 0), c.alpha)), {64, 64}, {64, 64});
        EXPECT_EQ(plan.finalConstants.blendMode, c.blend);
        EXPECT_EQ(plan.finalConstants.thresholdMode, c.thresholdMode);
    }
    // A reference alpha of 0 would choose behind by itself, so the 3 shows that a blend mode set
    // on the node wins over the automatic choice.
    FillToolCompositeNode erase = fillNode({4, 4, 8, 8}, RGBAColor(RGBColor(0, 0, 0), 0));
    erase.blendMode = FillToolState::BlendMode::erase;
    EXPECT_EQ(Plan::make(erase, {64, 64}, {64, 64}).finalConstants.blendMode, 3);
}

TEST(FillToolCompositePlan, ExpansionAndBlurChooseThePassesAndGrowTheRegion) {
    const struct {
        const char* label;
        int64_t expand, blur;
        bool antialias;
        bool prePass;
        // After the two modes, the third value is set when the pass expands, the fourth when it
        // antialiases, the fifth when it blurs and the sixth in the pre-pass. The order matters,
        // as the cases fill the struct by position.
        Plan::FunctionConstants final;
        uint8_t finalExpand, finalBlur;
        // The region grows on every side by expansion plus blur, or by expansion plus one when
        // antialiased without blur. From (20, 20) sized 10, an expansion of 4 and a blur of 2 give
        // 20 − 6 = 14 and 10 + 12 = 22.
        IntRect region;
    } cases[] = {
        {"expansion alone stays in one pass", 4, 0, false, false, {1, 0, true, false, false, false, false}, 4, 0,
         {16, 16, 18, 18}},
        {"expansion and blur grow first", 4, 2, false, true, {1, 0, false, false, true, false, false}, 0, 2,
         {14, 14, 22, 22}},
        {"expansion and antialiasing grow first, one pixel further", 4, 0, true, true,
         {1, 0, false, true, false, false, false}, 0, 0, {15, 15, 20, 20}},
        {"antialiasing alone reaches one pixel out", 0, 0, true, false, {1, 0, false, true, false, false, false}, 0, 0,
         {19, 19, 12, 12}},
        {"antialiasing gives way to blur", 0, 3, true, false, {1, 0, false, false, true, false, false}, 0, 3,
         {17, 17, 16, 16}},
        {"expansion past a byte is sent clamped, the region grows fully", 300, 2, false, true,
         {1, 0, false, false, true, false, false}, 0, 2, {0, 0, 64, 64}},
        {"a negative blur shrinks the growth and sends 0", 4, -2, false, false, {1, 0, true, false, false, false, false},
         4, 0, {18, 18, 14, 14}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The region lies 20 pixels from the top and left edges and 34 from the others, so growth
        // by up to 6 shows unclipped and just the expansion of 300 meets the bounds.
        FillToolCompositeNode node = fillNode({20, 20, 10, 10});
        node.expandRadius = c.expand;
        node.blurRadius = c.blur;
        node.antialias = c.antialias;
        const Plan plan = Plan::make(node, {64, 64}, {64, 64});
        // Two passes are expected when expansion meets a positive blur or antialiasing, because
        // the softening must work on coverage that is already grown. A blur of −2 asks for no
        // softening, so that case keeps to one pass.
        EXPECT_EQ(plan.prePass, c.prePass);
        EXPECT_EQ(plan.finalConstants, c.final);
        EXPECT_EQ(plan.finalUniforms.expandRadius, c.finalExpand);
        // The uniform is one byte wide. A plain conversion of −2 would wrap to 254, so negative
        // radii have to become 0 before they are stored.
        EXPECT_EQ(plan.finalUniforms.blurRadius, c.finalBlur);
        if (c.prePass) {
            // The pre-pass does nothing but expand, with the same blend and threshold modes in
            // every case; blur and antialiasing are left to the final pass.
            EXPECT_EQ(plan.prePassConstants, (Plan::FunctionConstants{1, 0, true, false, false, true, false}));
            // The clamp comes before the narrowing: 300 becomes 255, where a bare conversion would
            // give 44. The region still grows by the full 300.
            EXPECT_EQ(plan.prePassUniforms.expandRadius, uint8_t(std::min<int64_t>(c.expand, 255)));
            EXPECT_EQ(plan.prePassUniforms.blurRadius, 0);
            EXPECT_FALSE(plan.prePassUniforms.smartRecolor);
        }
        const IntRect expected = c.region.intersect({0, 0, 64, 64});
        EXPECT_EQ(plan.region, expected);
    }
}

TEST(FillToolCompositePlan, RegionIsClippedToTheCoverageAndPlacedInTheTarget) {
    // The target covers (8, 4)-(40, 36) of the fill's space; the region pokes out at the top left.
    FillToolCompositeNode node = fillNode({-6, -2, 20, 10});
    node.newLayerContentArea = {8, 4, 32, 32};
    const Plan plan = Plan::make(node, {64, 48}, {32, 32});
    // Clipping moves the near corner to 0 and keeps the far one: −6 + 20 = 14 across and −2 + 10 =
    // 8 down.
    EXPECT_EQ(plan.region, IntRect(0, 0, 14, 8));
    // The place in the target is the clipped corner minus the corner of the content area, (0 − 8,
    // 0 − 4). It may be negative, in which case part of the quad falls outside the target.
    EXPECT_EQ(plan.regionInTarget, Int2(-8, -4));
    const auto& u = plan.finalUniforms;
    // mvp takes the unit square onto R in clip space: (2·14/32, −2·8/32) wide, its corner at
    // (2·(−8)/32 − 1, 1 − 2·(−4)/32).
    EXPECT_FLOAT_EQ(u.mvp.columns[0].x, 28.0f / 32);
    // The height is negative because rows count downwards while clip space counts upwards.
    EXPECT_FLOAT_EQ(u.mvp.columns[1].y, -16.0f / 32);
    // This is −1.5, left of the clip edge at −1. Adding the width of 0.875 puts the right side at
    // −0.625, which is target column 6, or 14 − 8.
    EXPECT_FLOAT_EQ(u.mvp.columns[2].x, -16.0f / 32 - 1);
    EXPECT_FLOAT_EQ(u.mvp.columns[2].y, 1 + 8.0f / 32);
    EXPECT_EQ(u.mvp.columns[2].z, 1);
    // uvRemapping takes it onto R's texture coordinates in the 64 × 48 coverage.
    EXPECT_FLOAT_EQ(u.uvRemapping.columns[0].x, 14.0f / 64);
    EXPECT_FLOAT_EQ(u.uvRemapping.columns[1].y, 8.0f / 48);
    // Both offsets are 0 because the clipped region starts at the coverage's own corner. They
    // would differ from 0 for a region starting further in.
    EXPECT_FLOAT_EQ(u.uvRemapping.columns[2].x, 0);
    EXPECT_FLOAT_EQ(u.uvRemapping.columns[2].y, 0);

    // Column 70 is past the 64 columns of the coverage, so the clipped region is empty. The region
    // at (60, 60) below keeps a 4 × 4 corner and must still be drawn.
    const Plan outside = Plan::make(fillNode({70, 10, 8, 8}), {64, 64}, {64, 64});
    EXPECT_TRUE(outside.drawsNothing());
    EXPECT_FALSE(Plan::make(fillNode({60, 60, 8, 8}), {64, 64}, {64, 64}).drawsNothing());
}

// Coverage: the square (4, 4)-(8, 8) of a 16 × 16 texture.
struct FillToolFixture : RendererFixture {
    std::shared_ptr<Texture> coverage;
    // The RendererFixture base is complete before this body runs, so it can already be used to
    // create the texture.
    FillToolFixture() {
        RgbaImage image({16, 16});
        for (int64_t y = 4; y < 8; ++y)
            for (int64_t x = 4; x < 8; ++x) image.at(x, y) = {1, 1, 1, 1};
        coverage = test::rgbaTexture(*this, image);
    }
    // The fill region matches the filled square exactly, so colour found outside texels 4 to 7 can
    // come just from expansion, blur or antialiasing.
    FillToolCompositeNode node(FillToolState::BlendMode blend) const {
        FillToolCompositeNode n(coverage->handle(), {4, 4, 4, 4}, {0, 0, 16, 16}, RGBColor(1, 0, 0),
                                RGBAColor(RGBColor(0, 0, 0), 1));
        n.blendMode = blend;
        return n;
    }
};

TEST(FillToolCompositeOperation, BlendModesPlaceTheFillInFrontBehindOrErase) {
    FillToolFixture f;
    // Colours are premultiplied: this is full blue at half opacity. Behind it, opaque red fills
    // the other half, giving (0.5, 0, 0.5, 1).
    const Rgba under{0, 0, 0.5f, 0.5f};
    const struct {
        const char* label;
        FillToolState::BlendMode blend;
        Rgba inside;
    } cases[] = {
        {"in front", FillToolState::BlendMode::inFront, {1, 0, 0, 1}},
        {"behind", FillToolState::BlendMode::behind, {0.5f, 0, 0.5f, 1}},
        {"erase", FillToolState::BlendMode::erase, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a new target, so that none starts from the pixels another one drew.
        const auto target = test::rgbaTexture(f, RgbaImage({16, 16}, under));
        const RgbaImage got = test::renderOnto(f, target, {f.node(c.blend)});
        expectToolColor(got.at(5, 5), c.inside);
        expectToolColor(got.at(7, 7), c.inside);
        // The first three points touch the square from outside, at column 3, column 8 and row 8,
        // and would catch a fill that is off by one texel.
        for (const auto& [x, y] : {std::pair{3, 5}, {8, 5}, {5, 8}, {12, 12}}) expectToolColor(got.at(x, y), under);
    }
}

TEST(FillToolCompositeOperation, ExpansionGrowsTheFillWithOrWithoutAPrePass) {
    FillToolFixture f;
    const Rgba under{0, 0, 1, 1};
    {
        FillToolCompositeNode node = f.node(FillToolState::BlendMode::inFront);
        node.expandRadius = 2;
        const auto target = test::rgbaTexture(f, RgbaImage({16, 16}, under));
        const RgbaImage got = test::renderOnto(f, target, {node});
        // The square spans 4 to 7, so a radius of 2 must reach exactly 2 and 9 along both axes.
        for (const auto& [x, y] : {std::pair{2, 5}, {9, 6}, {5, 2}, {5, 9}}) expectToolColor(got.at(x, y), {1, 0, 0, 1});
        // Texel (2, 2) lies √8 ≈ 2.83 from the nearest filled one at (4, 4), beyond the radius of
        // 2. The growth is round, so the corner stays blue although column 2 and row 2 are reached
        // elsewhere.
        for (const auto& [x, y] : {std::pair{1, 5}, {10, 5}, {2, 2}}) expectToolColor(got.at(x, y), under);
    }
    {
        // Grown by 2 first, then blurred over 1 texel: the grown square's rim is soft, its middle
        // and the fill's own pixels solid.
        FillToolCompositeNode node = f.node(FillToolState::BlendMode::inFront);
        node.expandRadius = 2;
        node.blurRadius = 1;
        // The pre-pass's intermediate, of the main target's size, is a shared texture (never one
        // of the shape storage the CPU draws into), back in the pool once the pass is drawn.
        bool shared = false;
        const test::ProbeNode probe([&](RenderContext& context) {
            shared = context.renderer->reusableTexturePool().update([](Renderer::ReusableTexturePool& pool) {
                // The search returns at the first 16 × 16 entry that has a handle waiting in the
                // pool. If there is none it yields false, so a texture that was not given back
                // fails the test too.
                for (const auto& [descriptor, handles] : pool.reusableTextures)
                    if (descriptor.size == Int2(16, 16) && !handles.empty())
                        return descriptor.storageMode == TextureStorageMode::shared;
                return false;
            });
        });
        const auto target = test::rgbaTexture(f, RgbaImage({16, 16}, under));
        // The probe comes after the fill in the list, so it looks at the pool once the fill has
        // been drawn.
        const RgbaImage got = test::renderOnto(f, target, {node, probe});
        EXPECT_TRUE(shared);
        expectToolColor(got.at(5, 5), {1, 0, 0, 1});
        // The grown square starts at column 2, so the 3 × 3 box around (3, 5) is wholly filled and
        // the pixel stays solid.
        expectToolColor(got.at(3, 5), {1, 0, 0, 1});
        // Around (2, 5) two of the box's three columns are filled, so red is about 2/3. The wide
        // bounds ask for a soft rim and not for an exact weight.
        EXPECT_GT(got.at(2, 5)[0], 0.3f);
        EXPECT_LT(got.at(2, 5)[0], 0.9f);
        expectToolColor(got.at(0, 5), under);
    }
}

// Smart recolouring fills the pixels near the reference colour and leaves the others.
TEST(FillToolCompositeOperation, SmartRecolorTakesOnlyColoursNearTheReference) {
    FillToolFixture f;
    RgbaImage image({16, 16}, {1, 1, 1, 1});
    image.at(5, 5) = {0, 0, 0, 1};
    // This grey is 0.05 from the white reference in each colour channel, below the threshold of
    // 0.1, so it is filled like the white. The black texel is 1 away.
    image.at(6, 5) = {0.95f, 0.95f, 0.95f, 1};
    const auto target = test::rgbaTexture(f, image);
    FillToolCompositeNode node = f.node(FillToolState::BlendMode::inFront);
    // The fixture's node has opaque black as its reference. Without this change the black texel
    // would be the matching one and the white surface would not.
    node.referenceColor = RGBAColor(RGBColor(1, 1, 1), 1);
    node.smartRecolor = true;
    node.threshold = 0.1f;
    const RgbaImage got = test::renderOnto(f, target, {node});
    expectToolColor(got.at(4, 4), {1, 0, 0, 1});
    expectToolColor(got.at(6, 5), {1, 0, 0, 1});
    // The coverage is full at this texel, so just the colour comparison can have kept it black.
    expectToolColor(got.at(5, 5), {0, 0, 0, 1});
}

// The grown coverage against a brute-force disc dilation of scattered texels.
TEST(FillToolCompositeOperation, ExpansionCoversTheDiscAroundEveryFilledTexel) {
    RendererFixture f;
    const Int2 size{40, 30};
    // The node's region below is the bounding box of these texels: columns 9 to 26 and rows 10 to
    // 21, hence {9, 10, 18, 12}. Adding a texel outside that box means changing the region with
    // it.
    const std::vector<std::pair<int64_t, int64_t>> filled = {{12, 10}, {13, 10}, {20, 14}, {9, 19}, {25, 20}, {26, 21}};
    RgbaImage image(size);
    for (const auto& [x, y] : filled) image.at(x, y) = {1, 1, 1, 1};
    const auto coverage = test::rgbaTexture(f, image);
    // Radius 9 also tests the borders: from column 9 it reaches column 0, and from row 21 it would
    // reach row 30, one past the last row.
    for (const int64_t radius : {1, 5, 9}) {
        SCOPED_TRACE(radius);
        FillToolCompositeNode node(coverage->handle(), {9, 10, 18, 12}, {0, 0, size.x, size.y}, RGBColor(1, 0, 0),
                                   RGBAColor(RGBColor(0, 0, 0), 1));
        node.blendMode = FillToolState::BlendMode::inFront;
        node.expandRadius = radius;
        // On a clear target opaque red leaves its coverage in the red channel, which is what the
        // loop compares.
        const auto target = test::rgbaTexture(f, RgbaImage(size));
        const RgbaImage got = test::renderOnto(f, target, {node});
        // The whole target is compared and not just the grown region, so a stray pixel far from
        // the fill fails as well.
        for (int64_t y = 0; y < size.y; ++y)
            for (int64_t x = 0; x < size.x; ++x) {
                bool inside = false;
                // A texel counts as covered when any filled one lies within the radius, border
                // included: for radius 5 the offset (3, 4) gives 25 ≤ 25 and is in, while (4, 4)
                // gives 32 and is out.
                for (const auto& [cx, cy] : filled)
                    inside = inside || (cx - x) * (cx - x) + (cy - y) * (cy - y) <= radius * radius;
                ASSERT_NEAR(got.at(x, y)[0], inside ? 1 : 0, 1e-3f) << x << ", " << y;
            }
    }
}

// Blur and antialiasing against brute-force means of the same scattered texels: the box of the
// blur radius, and the (1 2 1) tent, which only raises the coverage: a filled texel stays whole,
// so no ring of paper shows inside the line that stopped the fill.
TEST(FillToolCompositeOperation, EdgeSofteningAveragesTheCoverage) {
    RendererFixture f;
    const Int2 size{40, 30};
    RgbaImage image(size);
    // The pattern leaves a hole at every fifth column and shifts it from row to row; in row 8 the
    // first is at x = 13, as 91 + 24 = 115. The averages thus vary inside the block as well as at
    // its rim.
    for (int64_t y = 8; y < 20; ++y)
        for (int64_t x = 10; x < 30; ++x)
            if ((x * 7 + y * 3) % 5 != 0) image.at(x, y) = {1, 1, 1, 1};
    const auto coverage = test::rgbaTexture(f, image);
    const struct {
        const char* label;
        int64_t blur;
        bool antialias;
    } cases[] = {{"blur 1", 1, false}, {"blur 3", 3, false}, {"antialiased", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FillToolCompositeNode node(coverage->handle(), {10, 8, 20, 12}, {0, 0, size.x, size.y}, RGBColor(1, 0, 0),
                                   RGBAColor(RGBColor(0, 0, 0), 1));
        node.blendMode = FillToolState::BlendMode::inFront;
        node.blurRadius = c.blur;
        node.antialias = c.antialias;
        const auto target = test::rgbaTexture(f, RgbaImage(size));
        const RgbaImage got = test::renderOnto(f, target, {node});
        // The drawn region grows by the blur radius, or by one pixel antialiased.
        const int64_t r = c.antialias ? 1 : c.blur, grow = r;
        // The loop covers just the grown region. For a blur of 3 that is rows 5 to 22 and columns
        // 7 to 32, still inside the 40 × 30 image, so reading the texel's own value is in range.
        for (int64_t y = 8 - grow; y < 20 + grow; ++y)
            for (int64_t x = 10 - grow; x < 30 + grow; ++x) {
                float sum = 0, total = 0;
                for (int64_t dy = -r; dy <= r; ++dy)
                    for (int64_t dx = -r; dx <= r; ++dx) {
                        // The tent weighs the centre 4, the sides 2 and the corners 1, 16 in all.
                        // The blur weighs its texels alike: 9 of them for radius 1 and 49 for
                        // radius 3.
                        const float w = c.antialias ? float((2 - std::abs(dx)) * (2 - std::abs(dy))) : 1.0f;
                        const int64_t sx = x + dx, sy = y + dy;
                        const bool in = sx >= 0 && sy >= 0 && sx < size.x && sy < size.y;
                        // A texel outside the image would add nothing to the sum while its weight
                        // still counts in the total, so it acts as empty paper.
                        sum += w * (in ? image.at(sx, sy)[0] : 0);
                        total += w;
                    }
                const float own = image.at(x, y)[0];
                // An empty texel with a single filled neighbour at its side gets 2/16 = 0.125. A
                // filled one with 12/16 around it keeps 1 when antialiased, whereas the blur has
                // no such floor.
                const float expected = c.antialias ? std::max(own, sum / total) : sum / total;
                ASSERT_NEAR(got.at(x, y)[3], expected, 2e-3f) << x << ", " << y;
                if (c.antialias && own == 1) ASSERT_EQ(got.at(x, y)[3], 1) << "a filled texel at " << x << ", " << y;
            }
    }
}

// The antialiased fill against the line that stopped it: the line's fringe around the filled
// square (alpha 0.6, also outside the square's box) takes the fill behind it and ends opaque, the
// line still showing over it; the clear pixels past the fringe stay clear.
TEST(FillToolCompositeOperation, AnAntialiasedFillMeetsTheFringeOfItsLineWithNoGap) {
    FillToolFixture f;
    const Rgba fringe{0, 0, 0, 0.6f};
    // The interior, texels 4 to 7, is left clear, so the fill there lands on nothing and must come
    // out as pure red.
    RgbaImage under({16, 16});
    for (int64_t y = 3; y < 9; ++y)
        for (int64_t x = 3; x < 9; ++x)
            if (x == 3 || x == 8 || y == 3 || y == 8) under.at(x, y) = fringe;
    const struct {
        const char* label;
        FillToolState::BlendMode blend;
        // A share of 0 switches off the exact check of the ring's red; the in-front case then has
        // to meet just the looser bound below 1.
        float lineShare;  // how much of the fringe pixel stays the line's black
    } cases[] = {{"behind", FillToolState::BlendMode::behind, 0.6f}, {"in front", FillToolState::BlendMode::inFront, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FillToolCompositeNode node = f.node(c.blend);
        node.antialias = true;
        const RgbaImage got = test::renderOnto(f, test::rgbaTexture(f, under), {node});
        for (int64_t y = 3; y < 9; ++y)
            for (int64_t x = 3; x < 9; ++x) {
                const bool edge = x == 3 || x == 8 || y == 3 || y == 8;
                // The tent alone gives a pixel on the side of the ring 4/16 at most and a corner
                // 1/16, too little to make alpha 0.6 opaque. Full alpha here means that pixels the
                // line partly covers take more fill than the average.
                ASSERT_NEAR(got.at(x, y)[3], 1, 2e-3f) << x << ", " << y;
                if (!edge) ASSERT_NEAR(got.at(x, y)[0], 1, 2e-3f) << "filled " << x << ", " << y;
                // The line keeps its share; the rest of the pixel is fill, none of it clear.
                if (edge && c.lineShare > 0) ASSERT_NEAR(got.at(x, y)[0], 1 - c.lineShare, 2e-3f) << x << ", " << y;
                // Behind the line the red is 1 − 0.6 = 0.4. In front the amount is left open, but
                // it must stay below 1 so that the line does not vanish.
                if (edge) ASSERT_LT(got.at(x, y)[0], 1.0f) << "the line shows at " << x << ", " << y;
            }
        // The first four points are one pixel outside the ring and two from the filled square,
        // beyond the single pixel that antialiasing reaches.
        for (const auto& [x, y] : {std::pair{2, 5}, {9, 5}, {5, 2}, {5, 9}, {1, 1}}) expectToolColor(got.at(x, y), {0, 0, 0, 0});
    }
}

TEST(FillToolCompositeOperation, AlphaLockKeepsTheTargetsOpacity) {
    FillToolFixture f;
    RgbaImage image({16, 16}, {0, 0, 0, 0});
    // This is the one texel with any opacity, premultiplied blue at one half. The fill may replace
    // its colour but not its alpha, so opaque red becomes (0.5, 0, 0, 0.5).
    image.at(5, 5) = {0, 0, 0.5f, 0.5f};
    const auto target = test::rgbaTexture(f, image);
    FillToolCompositeNode node = f.node(FillToolState::BlendMode::inFront);
    node.alphaLock = true;
    const RgbaImage got = test::renderOnto(f, target, {node});
    expectToolColor(got.at(5, 5), {0.5f, 0, 0, 0.5f});
    // This texel is inside the coverage, yet its alpha is 0 and the lock leaves nothing there to
    // colour.
    expectToolColor(got.at(6, 6), {0, 0, 0, 0});
}

TEST(FillToolCompositeOperation, RegionsArePlacedInTheTargetAndThoseOutsideTheCoverageDrawNothing) {
    FillToolFixture f;
    const Rgba under{0, 0, 1, 1};
    // The layer's content texture covers (4, 4)-(12, 12) of the fill's space.
    FillToolCompositeNode partly = f.node(FillToolState::BlendMode::inFront);
    // Subtracting the area's corner moves the filled texels 4 to 7 to 0 to 3 in the target, so (3,
    // 3) is the last red pixel and (4, 4) the first untouched one.
    partly.newLayerContentArea = {4, 4, 8, 8};
    // The target has the size of the content area, 8 × 8, and not that of the 16 × 16 coverage.
    const auto target = test::rgbaTexture(f, RgbaImage({8, 8}, under));
    const RgbaImage got = test::renderOnto(f, target, {partly});
    expectToolColor(got.at(0, 0), {1, 0, 0, 1});
    expectToolColor(got.at(3, 3), {1, 0, 0, 1});
    expectToolColor(got.at(4, 4), under);

    FillToolCompositeNode outside = f.node(FillToolState::BlendMode::inFront);
    outside.fillRegion = {40, 40, 4, 4};
    // Expansion and blur widen the region by 4, to start at 36, still beyond the 16 texels of the
    // coverage. Growth must not turn an outside region into a drawn one.
    outside.expandRadius = 3;
    outside.blurRadius = 1;
    const auto untouched = test::rgbaTexture(f, RgbaImage({16, 16}, under));
    const RgbaImage none = test::renderOnto(f, untouched, {outside});
    for (const Rgba& p : none.pixels) expectToolColor(p, under);
}

TEST(WetMixOperation, MixesTheCarriedColourWithTheSurface) {
    RendererFixture f;
    // The previous colour is green, the surface blue and the reservoir red, so each channel of the
    // result shows the share of one source.
    const auto previous = test::rgbaTexture(f, RgbaImage({4, 4}, {0, 1, 0, 1}));
    const auto surface = test::rgbaTexture(f, RgbaImage({4, 4}, {0, 0, 1, 1}));
    // This takes the unit square onto all of clip space: (0, 0) goes to (−1, 1) and (1, 1) to (1,
    // −1). The pass therefore covers the whole target and every pixel can be compared.
    const AffineTransform wholeTarget(2, 0, 0, -2, -1, 1);
    const struct {
        const char* label;
        // With wetness 1, an attack of 0.5 takes half the surface and half the reservoir: (0.5, 0,
        // 0.5, 1). Swapping the order of the three numbers would change what a case tests.
        float wetness, attack, smearing;
        Rgba expected;
    } cases[] = {
        {"dry and unsmeared: the reservoir", 0, 1, 0, {1, 0, 0, 1}},
        {"smeared: the previous colour at texture 0", 0, 1, 1, {0, 1, 0, 1}},
        {"wet: the surface at texture 1", 1, 1, 0, {0, 0, 1, 1}},
        {"half wet, half attack", 1, 0.5f, 0, {0.5f, 0, 0.5f, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The starting grey appears in none of the expected colours, so any of it left by the pass
        // would show as a wrong channel.
        const auto target = test::rgbaTexture(f, RgbaImage({4, 4}, {0.25f, 0.25f, 0.25f, 1}));
        const WetMixNode node(surface->handle(), previous->handle(), wholeTarget, c.wetness, c.attack, c.smearing,
                              RGBColor(1, 0, 0));
        const RgbaImage got = test::renderOnto(f, target, {node});
        for (const Rgba& p : got.pixels) expectToolColor(p, c.expected);
        // The uniforms are built from the same node that was drawn, which checks that the three
        // amounts arrive unscaled beside the pixel result.
        const auto u = wetMixUniforms(node);
        EXPECT_EQ(u.wetness, c.wetness);
        EXPECT_EQ(u.attack, c.attack);
        EXPECT_EQ(u.smearing, c.smearing);
        EXPECT_EQ(u.reservoirColor.x, 1.0f);
    }
}

// A horizontal and vertical ramp has hard seams where it repeats; the redraw meets itself.
TEST(SeamlessTextureOperation, OppositeEdgesMeet) {
    RendererFixture f;
    const Int2 size{32, 16};
    RgbaImage ramp(size);
    // Dividing by 31 and 15, the last column and row, makes red and green run from exactly 0 to 1,
    // so both seams start at the largest possible step.
    for (int64_t y = 0; y < size.y; ++y)
        for (int64_t x = 0; x < size.x; ++x) ramp.at(x, y) = {float(x) / 31, float(y) / 15, 0.5f, 1};
    const auto source = test::rgbaTexture(f, ramp);
    // The target starts clear, so the colours and the alpha compared below come from the redraw.
    const auto target = test::rgbaTexture(f, RgbaImage(size));
    const RgbaImage got = test::renderOnto(f, target, {SeamlessTextureNode(source->handle())});
    for (int64_t y = 0; y < size.y; ++y) {
        SCOPED_TRACE(y);
        EXPECT_LT(std::fabs(got.at(0, y)[0] - got.at(size.x - 1, y)[0]), 0.1f);  // the source's seam is 1
    }
    for (int64_t x = 0; x < size.x; ++x) {
        SCOPED_TRACE(x);
        // Green has just 16 rows to cross from 0 to 1, a step of 1/15 ≈ 0.067 against 1/31 ≈ 0.032
        // for red, so its bound is looser.
        EXPECT_LT(std::fabs(got.at(x, 0)[1] - got.at(x, size.y - 1)[1]), 0.15f);
        // The source is opaque throughout, so mixing parts of it with weights that do not add up
        // to 1 would show here as a changed alpha.
        EXPECT_NEAR(got.at(x, 0)[3], 1, 1e-3f);
    }
}

}  // namespace
}  // namespace pemlark
