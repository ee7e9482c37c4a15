// The flood fill over a threshold map, and the callback and debug-marker nodes.
#include "tests/render/EffectTestSupport.hpp"

#include "engine/render/CallbackNodes.hpp"
#include "engine/render/FillNode.hpp"
#include "engine/render/TargetNodes.hpp"

namespace pemlark {
namespace {

using test::RendererFixture;
using test::Rgba;
using test::RgbaImage;

// The unit quad over the whole target (v grows downwards).
constexpr AffineTransform FILL_WHOLE_TARGET(2, 0, 0, -2, -1, 1);

TEST(FillOperation, UniformsCarryTheColourAndTheThresholdOnTheUnitScale) {
    // A bare handle is enough, since only the uniforms are computed and nothing is rendered.
    const TextureHandle map(GUID(), {4, 4}, TexturePixelFormat::bgra8);
    EXPECT_EQ(fillUniforms(FillNode(FILL_WHOLE_TARGET, map, 0, RGBColor(1, 0.5f, 0))).threshold, 0.0f);
    const auto full = fillUniforms(FillNode(FILL_WHOLE_TARGET, map, 255, RGBColor(1, 0.5f, 0)));
    EXPECT_EQ(full.threshold, 1.0f);
    EXPECT_EQ(full.color.x, 1.0f);
    EXPECT_EQ(full.color.y, 0.5f);
    EXPECT_EQ(full.color.z, 0.0f);
}

// Where the map is within the threshold the colour is blended over the target; elsewhere the
// target keeps its pixels.
TEST(FillOperation, PaintsOverTheTargetWhereTheMapIsWithinTheThreshold) {
    RendererFixture f;
    RgbaImage mapImage({8, 4});
    for (int64_t y = 0; y < 4; ++y)
        for (int64_t x = 0; x < 8; ++x) mapImage.at(x, y) = {x < 3 ? 0.25f : 0.75f, 0, 0, 1};
    const auto map = test::rgbaTexture(f, mapImage);
    const Rgba under{0, 0, 0.25f, 0.5f};
    // On the unit scale 128 is about 0.502, which lies between the map's 0.25 and 0.75, so just
    // the first 3 columns fill. 0 is below both values and 255, as 1.0, is above both.
    const struct {
        uint8_t threshold;
        int64_t filledColumns;
    } cases[] = {{0, 0}, {128, 3}, {255, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.threshold));
        // A new target for each case, as the render loads what is there and an earlier fill would
        // remain.
        const auto target = test::rgbaTexture(f, RgbaImage({8, 4}, under));
        const RgbaImage got = test::renderOnto(f, target, {FillNode(FILL_WHOLE_TARGET, map->handle(), c.threshold, RGBColor(1, 0.5f, 0))});
        for (int64_t y = 0; y < 4; ++y)
            for (int64_t x = 0; x < 8; ++x) {
                // The fill is opaque, so blending leaves nothing of the half-transparent pixel
                // under it.
                const Rgba expected = x < c.filledColumns ? Rgba{1, 0.5f, 0, 1} : under;
                for (size_t ch = 0; ch < 4; ++ch) ASSERT_NEAR(got.at(x, y)[ch], expected[ch], 1e-3f) << x << ", " << y;
            }
    }
}

TEST(CallbackOperations, RunAtTheirPlaceAndLeaveTheResultAsTheyFoundIt) {
    RendererFixture f;
    const RenderOperationTable table = makeRenderOperationTable();
    // Installs just the callback operation from the full table; the fixture's other entries stay
    // as they are.
    f.renderer->operations()[size_t(RenderNodeType::callback)] = table[size_t(RenderNodeType::callback)];
    RgbaImage image({6, 6});
    // Red differs in each pixel, from 0 to 35/64, so moved pixels would show up as well as changed
    // ones.
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = {float(i) / 64, 0.25f, 0.5f, 1};
    const auto target = test::rgbaTexture(f, image);
    const auto other = test::rgbaTexture(f, RgbaImage({6, 6}));
    int markers = 0;
    std::vector<GUID> seenTargets;
    // The lambdas capture locals by reference, which holds because renderOnto waits for the last
    // command buffer before it returns.
    const RgbaImage got = test::renderOnto(
        f, target,
        {DebugMarkerNode([&] { ++markers; }), CallbackNode([&](RenderContext& c) { seenTargets.push_back(c.renderTarget.texture->id()); }),
         SetRenderTargetNode(other->handle(), gpu::LoadAction::load, std::nullopt),
         CallbackNode([&](RenderContext& c) { seenTargets.push_back(c.renderTarget.texture->id()); }),
         DebugMarkerNode([&] { ++markers; })});
    EXPECT_EQ(markers, 2);
    // The second callback sees the other texture, so callbacks run in node order around the target
    // change, not gathered at one end.
    EXPECT_EQ(seenTargets, (std::vector<GUID>{target->id(), other->id()}));
    for (size_t i = 0; i < got.pixels.size(); ++i)
        for (size_t c = 0; c < 4; ++c) ASSERT_NEAR(got.pixels[i][c], image.pixels[i][c], 1e-3f) << "pixel " << i;
}

}  // namespace
}  // namespace pemlark
