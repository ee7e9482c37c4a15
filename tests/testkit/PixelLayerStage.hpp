#pragma once
// A pixel layer "P" over a texture of a picture, drawn by the Renderer on the software GPU into a
// frame cleared to a colour, for the tests that compare its pixels.
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "tests/testkit/RendererTestSupport.hpp"
#include "tests/testkit/RenderingTestSupport.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace pemlark::test {

// The layer's texture holds the picture (BGRA bytes of layerSize pixels); the layer's origin lands
// at `at` in a frame of frameSize pixels, drawn at `scale` frame pixels a layer pixel.
struct PixelLayerStage {
    RendererFixture fixture;
    RenderingScene scene;
    ProjectResources resources;
    std::shared_ptr<PixelLayer> layer = scene.add<PixelLayer>("P");
    Int2 frameSize;
    std::shared_ptr<Texture> texture;
    RGBAColor background{0.2f, 0.5f, 0.7f, 1};

    PixelLayerStage(const std::vector<std::byte>& picture, Int2 layerSize, Int2 frame, Float2 at = {0, 0},
                    float scale = 1)
        : frameSize(frame), texture(fixture.texture(layerSize)) {
        Texture::write(picture, *texture, std::nullopt, 0);
        resources.addSharedOwner(SharedTexture{texture->handle(), IntRect(0, 0, layerSize.x, layerSize.y)}, std::nullopt,
                                 layer->owner());
        scene.context.projectResources = &resources;
        scene.context.resourceManager = fixture.manager.get();
        scene.context.projMat = AffineTransform{2.0f / float(frame.x), 0, 0, -2.0f / float(frame.y),
                                                -1 + 2 * at.x / float(frame.x), 1 - 2 * at.y / float(frame.y)};
        scene.context.viewMat = AffineTransform{scale, 0, 0, scale, 0, 0};
        scene.context.viewProjection = scene.context.projMat * scene.context.viewMat;
    }

    // The frame's pixels with the layer drawn, through the overrides when given.
    std::vector<Bgra> frame(const LayerRenderOverrideContext* overrides) {
        const RenderTarget main = fixture.target(frameSize);
        RenderQueue queue;
        queue.push(BeginDisplaySegmentNode(std::make_shared<RenderTarget>(main)));
        queue.push(ClearColorNode(background));
        LayerRenderUtils::render(*layer, scene.context, overrides, queue);
        queue.push(EndDisplaySegmentNode());
        fixture.renderer->render(queue.graph(), main, RenderMode::editing, false);
        fixture.renderer->waitForLastCommandBuffer();
        return bgraPixels(*main.texture);
    }
};

// The largest difference of one channel between two pictures of one size.
inline int64_t largestDifference(const std::vector<Bgra>& a, const std::vector<Bgra>& b) {
    int64_t most = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t c = 0; c < 4; ++c) most = std::max<int64_t>(most, std::abs(int(a[i][c]) - int(b[i][c])));
    return most;
}

}  // namespace pemlark::test
