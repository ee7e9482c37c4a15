// The colour effect passes: the uniform records made from their nodes, and each pass drawn on
// real half-float targets.
#include "tests/render/EffectTestSupport.hpp"

#include "engine/render/BlitNodes.hpp"
#include "engine/render/ColorEffectNodes.hpp"
#include "engine/render/TargetNodes.hpp"

#include <cmath>
#include <limits>

namespace pemlark {
namespace {

using test::RendererFixture;
using test::Rgba;
using test::RgbaImage;

void expectColorNear(const Rgba& got, const Rgba& expected, float tolerance) {
    for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(got[c], expected[c], tolerance) << "channel " << c;
}

TEST(ColorEffectUniforms, ChromaKeySendsOffsetChromaOfTheKey) {
    // The expected values are 128 plus the key's unit-range chroma: green gives 128 − 0.331264 =
    // 127.66874 for Cb and 128 − 0.418688 = 127.58131 for Cr. White, further down, has no chroma
    // and must land on 128 itself.
    const auto green = chromaKeyUniforms(ChromaKeyNode(RGBColor(0, 1, 0), {0.1f, 0.3f}));
    EXPECT_FLOAT_EQ(green.keyColorCb, 127.66874f);
    EXPECT_FLOAT_EQ(green.keyColorCr, 127.58131f);
    EXPECT_EQ(green.keyColor.y, 1.0f);
    EXPECT_EQ(green.toleranceLowerBound, 0.1f);
    EXPECT_EQ(green.toleranceUpperBound, 0.3f);
    const auto white = chromaKeyUniforms(ChromaKeyNode(RGBColor(1, 1, 1), {0, 0}));
    EXPECT_NEAR(white.keyColorCb, 128, 1e-4);
    EXPECT_NEAR(white.keyColorCr, 128, 1e-4);
}

TEST(ColorEffectUniforms, HalftoneBleedIsClampedIntoTheUnitRange) {
    // The NaN case is there because a plain std::clamp hands NaN back, as both of its comparisons
    // are false. It must become 0 here; a NaN result would fail the equality below, since NaN
    // equals nothing.
    const struct {
        float bleed, sent;
    } cases[] = {{-0.5f, 0}, {2.5f, 1}, {0.25f, 0.25f}, {0, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bleed);
        const auto u = halftoneUniforms(HalftoneNode(8, 0.5f, c.bleed, 100, 50, TextureHandle(GUID(), {100, 50}, TexturePixelFormat::bgra8)));
        EXPECT_EQ(u.bleed, c.sent);
        EXPECT_EQ(u.cellSize, 8);
        EXPECT_EQ(u.rotation, 0.5f);
        EXPECT_EQ(u.width, 100);
        EXPECT_EQ(u.height, 50);
    }
}

TEST(ColorEffectUniforms, CameraDarkenSendsTheTransformAsColumns) {
    // An identity linear part with a shift shows where the translation goes: −100 and −50 belong
    // in the third column, whose z is 1. It cannot reveal a swap of b and c, since both are 0; the
    // second transform does that.
    const auto translation =
        cameraDarkenUniforms(CameraDarkenNode(AffineTransform(1, 0, 0, 1, -100, -50), 640, 480, RGBAColor(0, 0, 0, 0.4f)));
    const float expected[3][3] = {{1, 0, 0}, {0, 1, 0}, {-100, -50, 1}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(translation.screenToCamera.columns[k].x, expected[k][0]);
        EXPECT_EQ(translation.screenToCamera.columns[k].y, expected[k][1]);
        EXPECT_EQ(translation.screenToCamera.columns[k].z, expected[k][2]);
    }
    EXPECT_EQ(translation.cameraWidth, 640);
    EXPECT_EQ(translation.cameraHeight, 480);
    EXPECT_EQ(translation.color.w, 0.4f);
    // a, b, c, d land as the columns (a, c) and (b, d).
    const auto general = cameraDarkenUniforms(CameraDarkenNode(AffineTransform(2, 3, 5, 7, 11, 13), 1, 1, {}));
    // Six different numbers make a misplaced one show. The point (1, 1) goes to x = 2 + 3 + 11 =
    // 16 and y = 5 + 7 + 13 = 25.
    EXPECT_EQ(general.screenToCamera.columns[0].x, 2);
    EXPECT_EQ(general.screenToCamera.columns[0].y, 5);
    EXPECT_EQ(general.screenToCamera.columns[1].x, 3);
    EXPECT_EQ(general.screenToCamera.columns[1].y, 7);
    EXPECT_EQ(general.screenToCamera.columns[2].x, 11);
    EXPECT_EQ(general.screenToCamera.columns[2].y, 13);
}

// Green pixels lose all their opacity, red ones keep theirs; the pass writes alpha too.
TEST(ColorEffectOperations, ChromaKeyClearsTheKeyedPixelsInPlace) {
    RendererFixture f;
    RgbaImage image({8, 4}, {1, 0, 0, 1});
    for (int64_t x = 0; x < 4; ++x)
        for (int64_t y = 0; y < 4; ++y) image.at(x, y) = {0, 1, 0, 1};
    // The straight colour of this pixel is 0.5 / 0.5 = 1, the key itself, so it must be cleared
    // like the opaque green ones. Comparing the stored premultiplied value would see a darker
    // green.
    image.at(7, 3) = {0, 0.5f, 0, 0.5f};  // premultiplied half-opaque green
    const auto target = test::rgbaTexture(f, image);
    const RgbaImage got = test::renderOnto(f, target, {ChromaKeyNode(RGBColor(0, 1, 0), {0.05f, 0.1f})});
    for (int64_t y = 0; y < 4; ++y)
        for (int64_t x = 0; x < 7; ++x) {
            SCOPED_TRACE(::testing::Message() << x << ", " << y);
            expectColorNear(got.at(x, y), x < 4 ? Rgba{0, 0, 0, 0} : Rgba{1, 0, 0, 1}, 1e-3f);
        }
    expectColorNear(got.at(7, 3), {0, 0, 0, 0}, 1e-3f);
}

TEST(ColorEffectOperations, AdjustmentsRewriteEveryPixelOfTheTarget) {
    RendererFixture f;
    RgbaImage image({6, 3}, {0.25f, 0.25f, 0.25f, 1});
    // Alpha 0 leaves no straight colour to recover: the pass must give zeros here and not the NaN
    // that 0 / 0 would produce.
    image.at(0, 0) = {0, 0, 0, 0};
    image.at(1, 0) = {0.125f, 0.125f, 0.125f, 0.5f};
    const auto target = test::rgbaTexture(f, image);
    const RgbaImage got = test::renderOnto(f, target, {AdjustmentsNode(0, 0, 0.25f, 0)});
    expectColorNear(got.at(0, 0), {0, 0, 0, 0}, 1e-3f);
    // A stored 0.125 at alpha 0.5 is a straight 0.25. The pass takes that to 0.5, as it does for
    // the opaque pixels, and multiplying by the alpha again gives 0.25.
    expectColorNear(got.at(1, 0), {0.25f, 0.25f, 0.25f, 0.5f}, 2e-3f);
    for (int64_t x = 0; x < 6; ++x) expectColorNear(got.at(x, 2), {0.5f, 0.5f, 0.5f, 1}, 2e-3f);
}

// Neighbouring texels differ by 1 / size.x in red or 1 / size.y in green, so a sample from the
// wrong texel shows. At 12 × 9 the steps are 0.083 and 0.111, far above the tolerance of 2e-3.
RgbaImage effectGradient(Int2 size) {
    RgbaImage image(size);
    for (int64_t y = 0; y < size.y; ++y)
        for (int64_t x = 0; x < size.x; ++x)
            image.at(x, y) = {float(x) / float(size.x), float(y) / float(size.y), 0.5f, 1};
    return image;
}

// The source is a temporary of the same render, bound through its future handle.
TEST(ColorEffectOperations, PixelateDrawsCellsFromAFutureHandlesTexture) {
    RendererFixture f;
    const Int2 size{12, 9};
    const RgbaImage image = effectGradient(size);
    const auto source = test::rgbaTexture(f, image);
    const auto target = test::rgbaTexture(f, RgbaImage(size));
    auto temp = std::make_shared<SizedFutureTextureHandle>(size, TexturePixelFormat::rgba16);
    // The order of the nodes matters: the temporary must exist before it becomes the target, be
    // filled by the blit before the target is switched back, and be released after the pixelate
    // pass that reads it.
    const RgbaImage got = test::renderOnto(
        f, target,
        {CreateTempTargetNode(temp), SetRenderTargetNode(AnyTextureHandle(temp), gpu::LoadAction::load, std::nullopt),
         BlitNode(source->handle()), SetRenderTargetNode(target->handle(), gpu::LoadAction::load, std::nullopt),
         PixelateNode(3, {0, 0}, 12, 9, AnyTextureHandle(temp)), ReleaseTempTargetNode(temp)});
    // Cells of 3 pixels take the texel at their centre.
    for (int64_t y = 0; y < size.y; ++y)
        for (int64_t x = 0; x < size.x; ++x) {
            SCOPED_TRACE(::testing::Message() << x << ", " << y);
            // Integer division finds the cell: x = 8 gives 8 / 3 * 3 + 1 = 7, the middle of pixels
            // 6 to 8. Both 12 and 9 are multiples of 3, so no cell is cut at the edge.
            expectColorNear(got.at(x, y), image.at(x / 3 * 3 + 1, y / 3 * 3 + 1), 2e-3f);
        }
}

TEST(ColorEffectOperations, SharpnessKeepsFlatAreasAndSteepensEdges) {
    RendererFixture f;
    RgbaImage image({10, 4}, {0.2f, 0.2f, 0.2f, 1});
    for (int64_t y = 0; y < 4; ++y)
        for (int64_t x = 5; x < 10; ++x) image.at(x, y) = {0.6f, 0.6f, 0.6f, 1};
    const auto source = test::rgbaTexture(f, image);
    const auto target = test::rgbaTexture(f, RgbaImage({10, 4}));
    const RgbaImage got = test::renderOnto(f, target, {SharpnessNode(1, {0.1f, 0.25f}, source->handle())});
    expectColorNear(got.at(1, 1), image.at(1, 1), 2e-3f);
    expectColorNear(got.at(8, 2), image.at(8, 2), 2e-3f);
    // Beside the edge: 0.2 - (0.6 - 0.2) / 4 and 0.6 + (0.6 - 0.2) / 4.
    expectColorNear(got.at(4, 1), {0.1f, 0.1f, 0.1f, 1}, 2e-3f);
    expectColorNear(got.at(5, 1), {0.7f, 0.7f, 0.7f, 1}, 2e-3f);
}

// Round dots at the cells' centres in the source's colour; bleed grows them over the corners.
TEST(ColorEffectOperations, HalftoneDrawsDotsThatBleedGrows) {
    // A circle with the area of a 10 × 10 cell has the radius √(100 / π) = 5.64, short of the 6.36
    // from a cell's centre to its corner pixel. Without bleed that pixel stays empty; full bleed
    // must reach past it.
    for (const float bleed : {0.0f, 1.0f}) {
        SCOPED_TRACE(bleed);
        RendererFixture f;
        const auto source = test::rgbaTexture(f, RgbaImage({20, 20}, {1, 0, 0, 1}));
        const auto target = test::rgbaTexture(f, RgbaImage({20, 20}));
        const RgbaImage got = test::renderOnto(f, target, {HalftoneNode(10, 0, bleed, 20, 20, source->handle())});
        // Cell centres lie at 5 and 15 on both axes. Pixel (3, 3) is 2.1 pixels from (5, 5) and
        // (12, 4) about 2.5 from (15, 5), inside the dot at either bleed.
        expectColorNear(got.at(3, 3), {1, 0, 0, 1}, 2e-3f);
        expectColorNear(got.at(12, 4), {1, 0, 0, 1}, 2e-3f);
        // Cell corners, 6.4 pixels from the centres: beyond a dot of the cell's area.
        expectColorNear(got.at(0, 0), bleed > 0 ? Rgba{1, 0, 0, 1} : Rgba{0, 0, 0, 0}, 2e-3f);
        expectColorNear(got.at(10, 19), bleed > 0 ? Rgba{1, 0, 0, 1} : Rgba{0, 0, 0, 0}, 2e-3f);
    }
}

TEST(ColorEffectOperations, CameraDarkenCoversOnlyWhatLiesOutsideTheCamera) {
    RendererFixture f;
    const auto target = test::rgbaTexture(f, RgbaImage({16, 10}, {1, 1, 1, 1}));
    const RgbaImage got = test::renderOnto(
        f, target, {CameraDarkenNode(AffineTransform(1, 0, 0, 1, -4, -2), 8, 6, RGBAColor(0, 0, 0, 0.5f))});
    for (int64_t y = 0; y < 10; ++y)
        for (int64_t x = 0; x < 16; ++x) {
            SCOPED_TRACE(::testing::Message() << x << ", " << y);
            // The camera spans 8 × 6 pixels from (4, 2). Pixel 11 has its centre at 11.5 − 4 =
            // 7.5, inside the width of 8, while pixel 12 lands at 8.5, outside.
            const bool inside = x >= 4 && x < 12 && y >= 2 && y < 8;
            expectColorNear(got.at(x, y), inside ? Rgba{1, 1, 1, 1} : Rgba{0.5f, 0.5f, 0.5f, 1}, 2e-3f);
        }
}

}  // namespace
}  // namespace pemlark
