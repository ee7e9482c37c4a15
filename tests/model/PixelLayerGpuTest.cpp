// A pixel layer's texture composited by the Renderer on the software GPU: its pixels land on
// its content area, and a texture captured in the queue is held until the node is encoded.
#include "engine/model/layers/pixel/PixelLayer.hpp"

#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "tests/testkit/RecordCheck.hpp"
#include "tests/testkit/RenderingTestSupport.hpp"
#include "tests/testkit/RendererTestSupport.hpp"

#include <gtest/gtest.h>

#include <span>
#include <vector>

namespace pemlark::pixel_layer_gpu_test {
namespace {

using test::g;

// A 4 × 4 texture of one colour, placed over the content area of pixel layer "P" in an 8 × 8
// frame whose layer space is its pixels.
struct PixelLayerGpuScene {
    test::RendererFixture fixture;
    test::RenderingScene scene;
    ProjectResources resources;
    std::shared_ptr<PixelLayer> layer = scene.add<PixelLayer>("P");
    std::shared_ptr<Texture> texture = fixture.texture({4, 4});

    explicit PixelLayerGpuScene(IntRect area, test::Bgra color = test::RED) {
        std::vector<std::byte> bytes;
        for (int i = 0; i < 16; ++i)
            for (uint8_t channel : color) bytes.push_back(std::byte(channel));
        Texture::write(bytes, *texture, std::nullopt, 0);
        resources.addSharedOwner(SharedTexture{texture->handle(), area}, std::nullopt, layer->owner());
        scene.context.projectResources = &resources;
        scene.context.resourceManager = fixture.manager.get();
        scene.context.projMat = AffineTransform{2.0f / 8, 0, 0, -2.0f / 8, -1, 1};
        scene.context.viewProjection = scene.context.projMat;
    }

    // The layer's nodes over a blue frame; the frame's pixels once the GPU is done.
    std::vector<test::Bgra> renderFrame(RenderQueue& layerNodes) {
        const RenderTarget main = fixture.target({8, 8});
        RenderQueue queue;
        queue.push(BeginDisplaySegmentNode(std::make_shared<RenderTarget>(main)));
        queue.push(ClearColorNode(RGBAColor{0, 0, 1, 1}));
        queue.push(std::span<const AnyRenderNode>(layerNodes.nodes));
        queue.push(EndDisplaySegmentNode());
        fixture.renderer->render(queue.graph(), main, RenderMode::editing, false);
        fixture.renderer->waitForLastCommandBuffer();
        return test::bgraPixels(*main.texture);
    }
};

TEST(PixelLayerOnTheGpu, TheTextureLandsOnItsContentArea) {
    PixelLayerGpuScene s({2, 1, 4, 4});
    RenderQueue nodes;
    s.layer->render(s.scene.context, nullptr, nodes);
    ASSERT_EQ(nodes.nodes.size(), 1u);
    const auto pixels = s.renderFrame(nodes);
    for (int64_t y = 0; y < 8; ++y)
        for (int64_t x = 0; x < 8; ++x) {
            SCOPED_TRACE(::testing::Message() << x << ", " << y);
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 5;
            EXPECT_EQ(pixels[size_t(y * 8 + x)], inside ? test::RED : test::BLUE);
        }
}

TEST(PixelLayerOnTheGpu, ATextureCapturedInTheQueueIsHeldUntilEncoded) {
    PixelLayerGpuScene s({0, 0, 8, 8}, test::GREEN);
    s.scene.context.capturePixelLayerTexturesInQueue = true;
    const GUID id = s.texture->id();
    const std::optional<uint32_t> before = s.fixture.manager->captureCount(id);
    ASSERT_TRUE(before);
    RenderQueue nodes;
    s.layer->render(s.scene.context, nullptr, nodes);
    ASSERT_EQ(nodes.nodes.size(), 1u);
    EXPECT_TRUE(nodes.nodes[0].as<CompositeNode>().releaseTextureAfterEncode);
    EXPECT_EQ(s.fixture.manager->captureCount(id), *before + 1);
    const auto pixels = s.renderFrame(nodes);
    EXPECT_EQ(pixels[0], test::GREEN);
    EXPECT_EQ(pixels[63], test::GREEN);
    EXPECT_EQ(s.fixture.manager->captureCount(id), before);
}

// A texture the manager cannot get leaves the layer out of the frame instead of handing the
// queue a node with nothing to release.
TEST(PixelLayerOnTheGpu, ATextureThatCannotBeCapturedLeavesTheLayerOut) {
    PixelLayerGpuScene s({0, 0, 8, 8});
    s.resources.removeSharedOwner(s.layer->owner());
    const SharedTexture missing{TextureHandle(g("missing"), {4, 4}, TexturePixelFormat::bgra8), {0, 0, 8, 8}};
    s.resources.addSharedOwner(missing, std::nullopt, s.layer->owner());
    s.scene.context.capturePixelLayerTexturesInQueue = true;
    RenderQueue nodes;
    s.layer->render(s.scene.context, nullptr, nodes);
    EXPECT_TRUE(nodes.nodes.empty());
    EXPECT_EQ(s.fixture.manager->captureCount(g("missing")), std::nullopt);
    // Without a resource manager to capture through, the same.
    s.scene.context.resourceManager = nullptr;
    s.layer->render(s.scene.context, nullptr, nodes);
    EXPECT_TRUE(nodes.nodes.empty());
}

}  // namespace
}  // namespace pemlark::pixel_layer_gpu_test
