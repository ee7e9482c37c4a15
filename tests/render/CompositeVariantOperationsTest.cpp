// The composite variants, the premultiply passes and the masking operations drawn through the
// Renderer on the software GPU.
#include "tests/render/CompositeTestSupport.hpp"

#include "engine/foundation/IntRect.hpp"
#include "engine/render/AlphaMaskOperation.hpp"
#include "engine/render/CompositeOperation.hpp"
#include "engine/render/CompositeVariantOperations.hpp"
#include "engine/render/MaskNodes.hpp"
#include "engine/render/TargetNodes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace pemlark::composite_variants_test {

using test::Bgra;
using test::CompositeFixture;
using test::fullComposite;
using test::UNIT_TO_TARGET;

using test::BLUE;
using test::CLEAR;
using test::RED;
using test::WHITE;
// Channels run blue, green, red, alpha and are already multiplied by alpha, so full green at alpha
// 128 is stored as 128, not 255.
constexpr Bgra HALF_GREEN{0, 128, 0, 128}, HALF_RED{0, 0, 128, 128};

using Pixels = std::vector<std::array<uint8_t, 4>>;

// Calls expected once per pixel, in row order, and compares the four channels within tolerance.
// ClearCompositeFeathersItsEdges relies on the single call, because its callback also counts
// pixels. A failed ASSERT_NEAR leaves this helper at the first wrong channel, but the calling test
// runs on.
void expectPixels(const Pixels& pixels, int64_t width, const std::function<Bgra(int64_t x, int64_t y)>& expected,
                  int tolerance = 0) {
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Rows are packed without padding: at width 12, index 29 is x 5, y 2.
        const int64_t x = int64_t(i) % width, y = int64_t(i) / width;
        const Bgra e = expected(x, y);
        for (size_t c = 0; c < 4; ++c)
            ASSERT_NEAR(int(pixels[i][c]), int(e[c]), tolerance) << x << ", " << y << " channel " << c;
    }
}

TEST(CompositeVariants, BlitMatrixPutsTheUnitQuadOnTheRectangle) {
    // Clip space is 2 units wide and high with y pointing up. For x the scale is 2 * 30 / 100 =
    // 0.6 and the offset 2 * 10 / 100 - 1 = -0.8; for y the scale is -2 * 40 / 200 = -0.4 and the
    // offset 1 - 2 * 20 / 200 = 0.8.
    const auto m = CompositeBlitOperation::blitMatrix(IntRect(10, 20, 30, 40), {100, 200});
    // The first index is the column, so the last row written here is the translation.
    const float expected[3][3] = {{0.6f, 0, 0}, {0, -0.4f, 0}, {-0.8f, 0.8f, 1}};
    for (int c = 0; c < 3; ++c) {
        EXPECT_FLOAT_EQ(m.columns[c].x, expected[c][0]);
        EXPECT_FLOAT_EQ(m.columns[c].y, expected[c][1]);
        EXPECT_FLOAT_EQ(m.columns[c].z, expected[c][2]);
    }
}

TEST(CompositeVariants, ScissorsAreCutToTheTarget) {
    struct Case {
        IntRect rect;
        gpu::ScissorRect expected;
    };
    // Both edges are clamped and the size is what remains between them. The rectangle from -10 to
    // 20 keeps width 20, not 30, and the one starting at 200 collapses to width 0 at the target's
    // right edge, x = 100, while its height stays 5.
    const Case cases[] = {
        {IntRect(0, 0, 500, 500), {0, 0, 100, 50}},
        {IntRect(10, 5, 20, 10), {10, 5, 20, 10}},
        {IntRect(90, 40, 30, 30), {90, 40, 10, 10}},
        {IntRect(-10, -5, 30, 30), {0, 0, 20, 25}},
        {IntRect(200, 10, 5, 5), {100, 10, 0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.origin.x << ", " << c.rect.origin.y);
        EXPECT_EQ(CompositeAndMakeReusableOperation::clippedScissor(c.rect, {100, 50}), c.expected);
    }
}

// The rectangle takes the texture's pixels, transparent ones included; nothing else changes.
TEST(CompositeVariants, CompositeBlitReplacesTheRectangle) {
    CompositeFixture f;
    const auto source = f.bgraTexture({4, 3}, [](int64_t x, int64_t) { return x == 0 ? CLEAR : HALF_GREEN; });
    // The load action keeps the blue fill, which the pixels outside the rectangle are compared
    // with.
    const RenderTarget target(f.solid({12, 10}, BLUE), gpu::LoadAction::load);
    // The rectangle has the texture's own size, so texels land on pixels one to one and the
    // comparison can be exact.
    f.render(target, {CompositeBlitNode(source->handle(), IntRect(5, 2, 4, 3))});
    expectPixels(test::bgraPixels(*target.texture), 12, [](int64_t x, int64_t y) {
        // Right and bottom edges are exclusive: columns 5 to 8 and rows 2 to 4. Column 5 tells
        // replacing from blending, since a transparent texel laid source-over would leave the blue
        // there.
        const bool inside = x >= 5 && x < 9 && y >= 2 && y < 5;
        return !inside ? BLUE : x == 5 ? CLEAR : HALF_GREEN;
    });
}

TEST(CompositeVariants, CompositeAndMakeReusableGivesTheTemporaryBack) {
    CompositeFixture f;
    // The handle has a size and format but no texture until CreateTempTargetNode runs during the
    // render.
    auto temp = std::make_shared<SizedFutureTextureHandle>(Int2{8, 8}, TexturePixelFormat::bgra8);
    const RenderTarget target(f.solid({8, 8}, BLUE), gpu::LoadAction::load);
    CompositeAndMakeReusableNode composite{AnyTextureHandle(temp)};
    composite.opacity = 0.5f;
    // The height of 100 reaches past the 8 rows of the target, so the draw also depends on the
    // scissor being cut to the target.
    composite.scissorRect = IntRect(0, 0, 4, 100);
    size_t pooled = 0;
    // The order carries the test: the temporary is made, filled with red and left before the
    // composite samples it. The probe comes after the composite, so it sees the pool with the
    // texture already returned. It writes to a local by reference, which works because render
    // waits for the command buffer.
    f.render(target, {CreateTempTargetNode(temp),
                      SetRenderTargetNode(AnyTextureHandle(temp), gpu::LoadAction::clear, std::nullopt),
                      ClearColorNode(RGBAColor(RGBColor(1, 0, 0), 1)),
                      SetRenderTargetNode(target.texture->handle(), gpu::LoadAction::load, std::nullopt), composite,
                      test::ProbeNode([&](RenderContext& context) {
                          for (const auto& [key, handles] : context.renderer->reusableTexturePool().value().reusableTextures)
                              pooled += handles.size();
                      }),
                      // The scissor is back to the whole target: the right columns take the blit.
                      CompositeBlitNode(f.solid({2, 8}, WHITE)->handle(), IntRect(6, 0, 2, 8))});
    EXPECT_FALSE(temp->isInitialized()) << "the future handle no longer resolves";
    EXPECT_GE(pooled, 1u);
    const Pixels pixels = test::bgraPixels(*target.texture);
    // Half of opaque red over blue gives 127.5 in blue and red, hence the tolerance of 1. Columns
    // 4 and 5 lie outside both the scissor and the white blit and stay blue.
    expectPixels(pixels, 8, [](int64_t x, int64_t) { return x < 4 ? Bgra{128, 0, 128, 255} : x < 6 ? BLUE : WHITE; }, 1);

    // A temporary never created draws nothing.
    auto never = std::make_shared<UnsizedFutureTextureHandle>();
    // The target still holds the pixels read above and is loaded again, so a node that draws
    // nothing must leave them exactly equal.
    f.render(target, {CompositeAndMakeReusableNode{AnyTextureHandle(never)}});
    EXPECT_EQ(test::bgraPixels(*target.texture), pixels);
}

TEST(CompositeVariants, BatchedCompositeDrawsOneInstancePerTransform) {
    CompositeFixture f;
    const auto red = f.solid({2, 2}, RED);
    // Quarter-size quads in three corners of the target.
    const auto corner = [](float x, float y) { return AffineTransform{1, 0, 0, -1, x, y}; };
    // Each transform maps the unit square to a 1 by 1 piece of clip space whose top left corner is
    // (x, y). Top left, top right and bottom right are covered; the bottom left stays clear, which
    // is x < 4 and y >= 4 in pixels.
    BatchedCompositeNode node(test::unitQuad(), {corner(-1, 1), corner(0, 1), corner(0, 0)}, red->handle());
    const RenderTarget target(f.solid({8, 8}, CLEAR), gpu::LoadAction::load);
    f.render(target, {node});
    expectPixels(test::bgraPixels(*target.texture), 8,
                 [](int64_t x, int64_t y) { return x < 4 && y >= 4 ? CLEAR : RED; });

    // With no transforms there are no instances, and the loaded blue must come through unchanged.
    node.mvp.clear();
    const RenderTarget untouched(f.solid({8, 8}, BLUE), gpu::LoadAction::load);
    f.render(untouched, {node});
    expectPixels(test::bgraPixels(*untouched.texture), 8, [](int64_t, int64_t) { return BLUE; });
}

// Source-over of premultiplied colour; an indexed geometry draws its raw vertex list.
TEST(CompositeVariants, ClearCompositeLaysAFlatColourOver) {
    CompositeFixture f;
    const RenderTarget target(f.solid({8, 8}, BLUE), gpu::LoadAction::load);
    ClearCompositeNode half;
    half.mvp = UNIT_TO_TARGET;
    half.color = RGBColor(1, 0, 0);
    half.alpha = 0.5f;
    // Four vertices of the left half as a strip; the indices name only one triangle.
    auto leftHalf = std::make_shared<Geometry<CompositeVertex>>(
        GraphicsPrimitive::triangleStrip,
        std::vector<CompositeVertex>{{{0, 0}, {0, 0}}, {{0, 1}, {0, 1}}, {{0.5f, 0}, {1, 0}}, {{0.5f, 1}, {1, 1}}},
        std::vector<uint16_t>{0, 1, 2});
    // Copied after transform, colour and alpha are set, so it shares the transform and replaces
    // the rest.
    ClearCompositeNode indexed = half;
    indexed.geometry = leftHalf;
    indexed.color = RGBColor(0, 1, 0);
    indexed.alpha = 1;
    f.render(target, {half, indexed});
    // Were the indices used, only the triangle (0, 0), (0, 1), (0.5, 0) would turn green and the
    // rest of the left half would keep the purple of the first draw.
    expectPixels(test::bgraPixels(*target.texture), 8,
                 [](int64_t x, int64_t) { return x < 4 ? Bgra{0, 255, 0, 255} : Bgra{128, 0, 128, 255}; }, 1);
}

// An antialiased fill turned by 45 degrees (the widest feather) over tiles and bands: each pixel
// takes the colour by its distance from the edges in the unit square, the inside whole.
TEST(CompositeVariants, ClearCompositeFeathersItsEdges) {
    CompositeFixture f;
    constexpr Int2 SIZE{320, 256};
    const RenderTarget target(f.solid(SIZE, BLUE), gpu::LoadAction::load);
    // s is the side of the square in clip units. Its half diagonal, about 0.85, stays below 1, so
    // no corner is cut off by the target.
    const float s = 1.2f, cosine = std::cos(0.785398f), sine = std::sin(0.785398f);
    const float a = s * cosine, b = -s * sine, c = -s * sine, d = -s * cosine;
    ClearCompositeNode fill;
    // The translation sends the centre of the unit square, (0.5, 0.5), to the clip-space origin.
    fill.mvp = AffineTransform{a, b, c, d, -0.5f * (a + b), -0.5f * (c + d)};
    fill.color = RGBColor(1, 0, 0);
    fill.alpha = 1;
    fill.antialias = true;
    const Float2 feather = CompositeOperation::calculateAAFeatherWidth(fill.mvp, SIZE, std::nullopt);
    // The expected values divide by the feather, and a feather near zero would leave hardly any
    // faded pixels to compare.
    ASSERT_GT(feather.x, 0.005f);
    f.render(target, {fill});
    int whole = 0, faded = 0;
    expectPixels(test::bgraPixels(*target.texture), SIZE.x, [&](int64_t x, int64_t y) {
        // Sampled at pixel centres; Y is flipped because row 0 is at the top.
        const float X = (float(x) + 0.5f) / float(SIZE.x) * 2 - 1, Y = 1 - (float(y) + 0.5f) / float(SIZE.y) * 2;
        // Inverse of fill.mvp: the turn is undone by the same sine and cosine, and dividing by s
        // undoes the scale.
        const float u = 0.5f + (cosine * X - sine * Y) / s, v = 0.5f + (-sine * X - cosine * Y) / s;
        if (u < 0 || u >= 1 || v < 0 || v >= 1) return BLUE;
        // The two ramps are multiplied: halfway into the feather along one edge k is 0.5, and
        // halfway into both at a corner it is 0.25.
        const float k = std::clamp(std::min(u, 1 - u) / feather.x, 0.0f, 1.0f) *
                        std::clamp(std::min(v, 1 - v) / feather.y, 0.0f, 1.0f);
        (k == 1 ? whole : faded) += 1;
        return Bgra{uint8_t(std::lround(255 * (1 - k))), 0, uint8_t(std::lround(255 * k)), 255};
    }, 2);
    // The square takes 1.44 of the 4 square units of clip space, about 29,500 of 81,920 pixels.
    // These floors show that both the inside and the feather were really compared.
    EXPECT_GT(whole, 10000);
    EXPECT_GT(faded, 1000);
}

TEST(CompositeVariants, PremultiplyAndUnpremultiplyInPlace) {
    CompositeFixture f;
    // Straight half-transparent red.
    const RenderTarget target(f.solid({4, 4}, Bgra{0, 0, 255, 128}), gpu::LoadAction::load);
    f.render(target, {PremultiplyNode{}});
    expectPixels(test::bgraPixels(*target.texture), 4, [](int64_t, int64_t) { return Bgra{0, 0, 128, 128}; }, 1);
    // Works on the result of the pass before: 255 * 128 / 255 gives 128, and dividing by the alpha
    // brings back 255.
    f.render(target, {UnpremultiplyNode{}});
    expectPixels(test::bgraPixels(*target.texture), 4, [](int64_t, int64_t) { return Bgra{0, 0, 255, 128}; }, 1);
}

// ---- masks --------------------------------------------------------------------------------

// A mask of the target's size is applied by a pass over the bytes, one of another size stretched
// by the draw; both keep the same proportion.
TEST(MaskingOperations, AlphaMaskKeepsTheTargetInProportionToCoverage) {
    CompositeFixture f;
    // Fetched once, before the loops, because its pipeline count is read after each width and
    // builds up over both.
    auto operation = std::static_pointer_cast<AlphaMaskOperation>(
        f.renderer->operations()[size_t(RenderNodeType::alphaMask)]);
    ASSERT_TRUE(operation);
    // Width 8 has to come first: its expected count of 0 holds only while no draw has made a
    // pipeline yet.
    for (const int64_t width : {8, 16}) {
        const int64_t half = width / 2;
        const auto mask = f.bgraTexture({width, 8}, [half](int64_t x, int64_t) {
            // Coverage is in the alpha channel alone. The edge sits at half the mask's width, so
            // the 16 wide mask, squeezed onto 8 pixels, also changes at x = 4.
            return Bgra{0, 0, 0, uint8_t(x < half ? 255 : 64)};
        });
        // The second false repeats a variant already drawn, so a pipeline made again would push
        // the count past 2.
        for (const bool inverted : {false, true, false}) {
            SCOPED_TRACE(std::to_string(width) + (inverted ? " inverted" : ""));
            const RenderTarget target(f.solid({8, 8}, WHITE), gpu::LoadAction::load);
            f.render(target, {AlphaMaskNode(AnyTextureHandle(mask->handle()), inverted)});
            expectPixels(test::bgraPixels(*target.texture), 8, [&](int64_t x, int64_t) {
                // Inverted coverage is 255 minus the mask: 255 becomes 0 and 64 becomes 191. White
                // scaled by k has k in all four channels.
                const uint8_t k = uint8_t(inverted ? (x < 4 ? 0 : 191) : (x < 4 ? 255 : 64));
                return Bgra{k, k, k, k};
            }, 1);
        }
        EXPECT_EQ(operation->pipelineCount(), width == 8 ? 0u : 2u)
            << "the pass over bytes draws nothing; the draw makes one pipeline per variant, each once";
    }
}

// The mask markers inside a display segment: the masked content survives only where the mask
// covers (or, inverted, where it does not); a shown mask is drawn underneath and masked too.
TEST(MaskingOperations, MaskMarkersLimitTheMaskedContent) {
    CompositeFixture f;
    constexpr int64_t N = 8;
    const auto leftHalf = f.bgraTexture({N, N}, [](int64_t x, int64_t) { return x < N / 2 ? WHITE : CLEAR; });
    const auto red = f.solid({N, N}, RED);
    struct Case {
        const char* label;
        bool showMask, inverted;
        std::function<Bgra(int64_t x)> expected;
    };
    const Case cases[] = {
        {"masked", false, false, [](int64_t x) { return x < N / 2 ? HALF_RED : CLEAR; }},
        {"inverted", false, true, [](int64_t x) { return x < N / 2 ? CLEAR : HALF_RED; }},
        // Half red over the white of the mask.
        {"shown mask under the content", true, false,
         [](int64_t x) { return x < N / 2 ? Bgra{128, 128, 255, 255} : CLEAR; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const RenderTarget target(f.solid({N, N}, CLEAR), gpu::LoadAction::load);
        CompositeNode content = fullComposite(*red);
        content.opacity = 0.5f;
        // Nodes between the defining and the masking marker draw the mask; those between the
        // masking and the end marker are the content it limits.
        f.render(target, {BeginDisplaySegmentNode(std::make_shared<RenderTarget>(target)),
                          BeginDefiningMaskNode(c.showMask, c.inverted), fullComposite(*leftHalf), BeginMaskingNode{},
                          content, EndMaskingNode{}, EndDisplaySegmentNode{}});
        // Red at opacity 0.5 over clear is HALF_RED. Over the shown white mask it gives 128 in
        // blue and green, with red and alpha at 255.
        expectPixels(test::bgraPixels(*target.texture), N, [&](int64_t x, int64_t) { return c.expected(x); }, 1);
    }
}

}  // namespace pemlark::composite_variants_test
