#include "engine/ui/debug/EffectsRenderPlayground.hpp"

#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/render/VectorNodes.hpp"
#include "engine/ui/debug/PlaygroundEffectChain.hpp"
#include "tests/testkit/RendererTestSupport.hpp"
#include "tests/ui/PlaygroundTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

const Rect CONTENT(0, 0, PLAYGROUND_EFFECT_CONTENT_WIDTH, PLAYGROUND_EFFECT_CONTENT_HEIGHT);
const AffineTransform PROJECTION(2.0f / 480, 0, 0, -2.0f / 270, -1, 1);

TEST(PlaygroundEffectChain, TheBoundsGrowByEachShadow) {
    const auto bounds = playgroundEffectBounds(playgroundFrameEffects(), CONTENT);
    ASSERT_EQ(bounds.size(), 3u);
    EXPECT_EQ(bounds[0], CONTENT);
    EXPECT_EQ(bounds[1], Rect(0, 0, 2040, 2540));
    EXPECT_EQ(bounds[2], Rect(0, -70, 2380, 2620));
    // An empty picture counts as absent: the shadow's rectangle alone.
    const PlaygroundDropShadowEffect shadow(10, RGBColor::black, 1, {30, 30});
    EXPECT_EQ(shadow.outputBounds(Rect(5, 5, 0, 0)), Rect(25, 25, 20, 20));
}

// The sizes of the textures the chain's segments draw into, and its release nodes.
struct ChainNodes {
    std::vector<Int2> segmentSizes;
    int64_t releases = 0;
    std::optional<AffineTransform> finalComposite;
};

ChainNodes chainNodes(const AffineTransform& view, const PlaygroundEffects& effects = playgroundFrameEffects()) {
    RenderQueue queue;
    renderPlaygroundEffectChain(effects, view, PROJECTION, TexturePixelFormat::bgra8, CONTENT, queue);
    ChainNodes out;
    for (const auto& n : queue.nodes) {
        if (n.type() == RenderNodeType::beginDisplaySegment) out.segmentSizes.push_back(n.as<BeginDisplaySegmentNode>().targetSize);
        if (n.type() == RenderNodeType::releaseTempTarget) ++out.releases;
        if (n.type() == RenderNodeType::composite) out.finalComposite = n.as<CompositeNode>().mvp;
    }
    return out;
}

TEST(PlaygroundEffectChain, ShadowsWidenIntoNewTexturesReleasedAfterTheirStage) {
    const ChainNodes nodes = chainNodes(AffineTransform());
    // The content, the adjustment in place, the two shadows.
    ASSERT_EQ(nodes.segmentSizes.size(), 4u);
    EXPECT_EQ(nodes.segmentSizes[0], Int2(2000, 2500));
    EXPECT_EQ(nodes.segmentSizes[1], Int2(2000, 2500));
    EXPECT_EQ(nodes.segmentSizes[2], Int2(2040, 2540));
    EXPECT_EQ(nodes.segmentSizes[3], Int2(2380, 2620));
    EXPECT_EQ(nodes.releases, 3);  // each shadow's input, then the result
    // The composite covers the final bounds.
    ASSERT_TRUE(nodes.finalComposite);
    const AffineTransform expected = PROJECTION * AffineTransform(2380, 0, 0, 2620, 0, -70);
    EXPECT_NEAR(nodes.finalComposite->a, expected.a, 1e-6f);
    EXPECT_NEAR(nodes.finalComposite->ty, expected.ty, 1e-5f);
}

TEST(PlaygroundEffectChain, AZoomBeyondTheLargestTextureFitsEveryStage) {
    const ChainNodes nodes = chainNodes(AffineTransform(2, 0, 0, 2, 0, 0));
    ASSERT_EQ(nodes.segmentSizes.size(), 4u);
    EXPECT_EQ(nodes.segmentSizes[0].y, 4096);
    EXPECT_NEAR(double(nodes.segmentSizes[0].x), 4000 * 4096 / 5000.0, 1);
    for (const Int2 s : nodes.segmentSizes) {
        EXPECT_LE(s.x, 4096);
        EXPECT_LE(s.y, 4096);
    }
    // Without effects: only the content, straight into the target.
    const ChainNodes plain = chainNodes(AffineTransform(), {});
    EXPECT_TRUE(plain.segmentSizes.empty());
    EXPECT_EQ(plain.releases, 0);
}

class EffectsScreen : public test::PlaygroundFixture {};

TEST_F(EffectsScreen, AFrameDrawsTheBrightenedShapeOverTheGreyCanvas) {
    auto playground = show(std::make_shared<EffectsRenderPlayground>());
    ASSERT_TRUE(playground->canvas());
    EXPECT_EQ(playground->canvas()->delegate().get(), static_cast<CanvasDelegate*>(playground.get()));
    refresh();
    const auto pixels = test::bgraPixels(*playground->canvas()->renderTarget().texture);
    const auto at = [&](int x, int y) { return pixels[size_t(y) * 480 + size_t(x)]; };
    // The shape covers the canvas's top left: red above its green and blue.
    EXPECT_GT(at(10, 10)[2], at(10, 10)[1]);
    EXPECT_EQ(at(10, 10)[3], 255);
}

}  // namespace
}  // namespace pemlark
