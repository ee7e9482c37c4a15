// A layer with effects drawn through the Renderer on the software GPU: the temporary targets
// are made, read and released as the recorded nodes say, and the result lands on the layer's
// bounds.
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"

#include "tests/testkit/RenderingTestSupport.hpp"
#include "tests/testkit/RendererTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace pemlark::layer_rendering_gpu_test {
namespace {

// An 8 × 8 frame cleared to blue as one display segment on the main target, as a clip's render
// makes it (the layers' segments nest inside it), with layer space equal to target pixels; the
// frame's pixels.
std::vector<test::Bgra> renderGpuFrame(test::RendererFixture& f, test::RenderingScene& scene,
                                       const std::function<void(RenderQueue&)>& layers) {
    scene.context.projMat = AffineTransform{2.0f / 8, 0, 0, -2.0f / 8, -1, 1};
    scene.context.viewProjection = scene.context.projMat;
    const RenderTarget main = f.target({8, 8});
    RenderQueue queue;
    queue.push(BeginDisplaySegmentNode(std::make_shared<RenderTarget>(main)));
    queue.push(ClearColorNode(RGBAColor{0, 0, 1, 1}));
    layers(queue);
    queue.push(EndDisplaySegmentNode());
    f.renderer->render(queue.graph(), main, RenderMode::editing, false);
    f.renderer->waitForLastCommandBuffer();
    return test::bgraPixels(*main.texture);
}

TEST(LayerRenderingOnTheGpu, PixelatedLayerLandsOnItsBounds) {
    test::RendererFixture f;
    test::RenderingScene scene;
    auto layer = scene.add<test::BoxLayer>("L", LayerType::pixel, Rect(2, 1, 4, 5));
    layer->opacity = 1;
    layer->blendMode = BlendMode::normal;
    auto pixelate = scene.addEffect<PixelateEffect>(*layer, "px");
    scene.set->withRenderData<PixelateEffect::RenderData>(pixelate->id(), [](auto& d) { d.cellSize = 2; });
    const auto pixels = renderGpuFrame(
        f, scene, [&](RenderQueue& queue) { LayerRenderUtils::render(*layer, scene.context, nullptr, queue); });
    for (int64_t y = 0; y < 8; ++y)
        for (int64_t x = 0; x < 8; ++x) {
            SCOPED_TRACE(::testing::Message() << x << ", " << y);
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 6;
            EXPECT_EQ(pixels[size_t(y * 8 + x)], inside ? test::RED : test::BLUE);
        }
}

// Adjustments work in place on the layer's texture and give the target back: the adjusted colour
// lands on the bounds only, the frame around it untouched.
TEST(LayerRenderingOnTheGpu, InPlaceAdjustmentsRestoreTheTarget) {
    test::RendererFixture f;
    test::RenderingScene scene;
    auto layer = scene.add<test::BoxLayer>("L", LayerType::pixel, Rect(1, 2, 5, 3));
    layer->opacity = 1;
    layer->blendMode = BlendMode::normal;
    auto adjustments = scene.addEffect<AdjustmentsEffect>(*layer, "adj");
    scene.set->withRenderData<AdjustmentsEffect::RenderData>(adjustments->id(), [](auto& d) { d.brightness = -0.5f; });
    const auto pixels = renderGpuFrame(
        f, scene, [&](RenderQueue& queue) { LayerRenderUtils::render(*layer, scene.context, nullptr, queue); });
    const test::Bgra inside = pixels[size_t(2 * 8 + 1)];
    EXPECT_NE(inside, test::RED);
    EXPECT_LT(inside[2], 255);
    for (int64_t y = 0; y < 8; ++y)
        for (int64_t x = 0; x < 8; ++x) {
            SCOPED_TRACE(::testing::Message() << x << ", " << y);
            const bool in = x >= 1 && x < 6 && y >= 2 && y < 5;
            EXPECT_EQ(pixels[size_t(y * 8 + x)], in ? inside : test::BLUE);
        }
}

// A base on the left half and a clipping layer over everything: shown, the base is red and the
// clipped green lies over it; an inverted hidden base leaves the clipped green outside it only.
TEST(LayerRenderingOnTheGpu, ClippingRunsMaskTheirLayers) {
    for (const bool invert : {false, true}) {
        SCOPED_TRACE(invert);
        test::RendererFixture f;
        test::RenderingScene scene;
        auto base = scene.add<test::BoxLayer>("B", LayerType::pixel, Rect(0, 0, 4, 8));
        auto clipped = scene.add<test::BoxLayer>("C", LayerType::pixel, Rect(0, 0, 8, 8));
        for (test::BoxLayer* l : {base.get(), clipped.get()}) {
            l->fillBoundsOnly = true;
            l->blendMode = BlendMode::normal;
        }
        clipped->color = RGBAColor{0, 1, 0, 1};
        clipped->maskingData.clipping = true;
        base->maskingData.invertMask = invert;
        base->maskingData.hideMask = invert;
        const std::vector<GUID> ids{base->id(), clipped->id()};
        const auto pixels = renderGpuFrame(
            f, scene, [&](RenderQueue& queue) { LayerRenderUtils::renderMasked(ids, scene.context, nullptr, queue); });
        for (int64_t y = 0; y < 8; ++y)
            for (int64_t x = 0; x < 8; ++x) {
                SCOPED_TRACE(::testing::Message() << x << ", " << y);
                const test::Bgra expected = (x < 4) != invert ? test::GREEN : test::BLUE;
                EXPECT_EQ(pixels[size_t(y * 8 + x)], expected);
            }
    }
}

}  // namespace
}  // namespace pemlark::layer_rendering_gpu_test
