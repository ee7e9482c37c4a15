// The supersampling loop, the combine step and the FXAA pass: the nodes they record, and the
// pictures the recorded graphs leave in real textures.
#include "tests/testkit/RendererTestSupport.hpp"

#include "engine/render/BlitNodes.hpp"
#include "engine/render/TSSAContext+Rendering.hpp"
#include "engine/render/TargetNodes.hpp"

#include <cmath>

namespace pemlark {
namespace {

using test::RendererFixture;
using TSSAQuality = TSSAContext::AAQuality;

std::vector<float> tssaMixWeights(const RenderQueue& queue) {
    std::vector<float> weights;
    for (const auto& node : queue.nodes)
        if (const auto* mix = node.tryAs<MixBlitNode>()) weights.push_back(mix->sourceWeight);
    return weights;
}

int64_t tssaCountOf(const RenderQueue& queue, RenderNodeType type) {
    return std::count_if(queue.nodes.begin(), queue.nodes.end(), [&](const auto& n) { return n.type() == type; });
}

TEST(TSSARendering, QualityNoneDrawsOnceIntoTheLoadedMainTexture) {
    RendererFixture f;
    const auto main = f.texture({8, 8});
    RenderQueue queue;
    int calls = 0;
    TSSAContext::renderWithAAIfNecessary(TSSAQuality::none, main, queue, [&](const TSSAContext::RenderIterationData& d) {
        ++calls;
        EXPECT_EQ(d.aaContext, TSSAContext(TSSAQuality::none, 0));
        EXPECT_EQ(d.aaOffset, AffineTransform::identity);
        EXPECT_EQ(d.target->targetLoadAction(), gpu::LoadAction::load);
        EXPECT_EQ(d.target->textureHandle().textureHandle()->id(), main->id());
        EXPECT_EQ(d.beginDisplaySegmentNode.targetSize, (Int2{8, 8}));
        EXPECT_FALSE(d.beginDisplaySegmentNode.futureTargetTexture);
        return true;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(queue.nodes.empty());
}

TEST(TSSARendering, EveryStepOfAQualityIsDrawnAndMixedWithItsWeight) {
    struct Case {
        TSSAQuality quality;
        int64_t steps;
    };
    for (const Case& c : {Case{TSSAQuality::low, 9}, Case{TSSAQuality::high, 17}, Case{TSSAQuality::ultra, 33}}) {
        SCOPED_TRACE(c.steps);
        RendererFixture f;
        const auto main = f.texture({8, 8});
        RenderQueue queue;
        std::vector<int64_t> steps;
        TSSAContext::renderWithAAIfNecessary(c.quality, main, queue, [&](const TSSAContext::RenderIterationData& d) {
            steps.push_back(d.aaContext.currentAAStep);
            EXPECT_EQ(d.target->targetLoadAction(), gpu::LoadAction::clear);
            const auto offset = TSSAContext::aaOffset(c.quality, d.aaContext.currentAAStep);
            EXPECT_TRUE(offset);
            if (offset) {
                EXPECT_EQ(d.aaOffset, *offset);
            }
            if (d.aaContext.currentAAStep == 0) {
                EXPECT_EQ(d.target->textureHandle().textureHandle()->id(), main->id());
            } else {
                EXPECT_NEAR(std::hypot(d.aaOffset.tx, d.aaOffset.ty), 0.49, 1e-6);
                EXPECT_EQ(d.beginDisplaySegmentNode.futureTargetTexture.get(),
                          d.target->textureHandle().unsizedFutureTextureHandle()->get());
            }
            return true;
        });
        ASSERT_EQ(int64_t(steps.size()), c.steps);
        for (int64_t s = 0; s < c.steps; ++s) EXPECT_EQ(steps[size_t(s)], s);
        const auto weights = tssaMixWeights(queue);
        ASSERT_EQ(int64_t(weights.size()), c.steps - 1);
        for (size_t i = 0; i < weights.size(); ++i) EXPECT_FLOAT_EQ(weights[i], 1.0f / float(i + 2));
        // One temporary for the whole loop.
        EXPECT_EQ(tssaCountOf(queue, RenderNodeType::createTempTarget), 1);
        EXPECT_EQ(tssaCountOf(queue, RenderNodeType::releaseTempTarget), 1);
    }
}

TEST(TSSARendering, AFirstStepWithoutNeedForMoreRecordsNothingElse) {
    RendererFixture f;
    RenderQueue queue;
    int calls = 0;
    TSSAContext::renderWithAAIfNecessary(TSSAQuality::high, f.texture({8, 8}), queue, [&](const auto&) {
        ++calls;
        queue.push(ClearNode());
        return false;
    });
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(queue.nodes.size(), 1u);
    EXPECT_EQ(queue.nodes[0].type(), RenderNodeType::clear);
}

TEST(TSSARendering, CombineCopiesAtStepZeroAndMixesAfter) {
    const TextureHandle into(GUID(), {8, 8}, TexturePixelFormat::bgra8);
    const AnyTextureHandle temp(std::make_shared<UnsizedFutureTextureHandle>());
    struct Case {
        int64_t step;
        gpu::LoadAction load;
        RenderNodeType merge;
    };
    for (const Case& c : {Case{0, gpu::LoadAction::clear, RenderNodeType::blit},
                          Case{3, gpu::LoadAction::load, RenderNodeType::mixBlit}}) {
        SCOPED_TRACE(c.step);
        RenderQueue queue;
        TSSAContext(TSSAQuality::high, c.step).combine(temp, into, queue, IntRect(1, 2, 3, 4));
        ASSERT_EQ(queue.nodes.size(), 4u);
        const auto& get = queue.nodes[0].as<GetRenderTargetNode>();
        const auto& set = queue.nodes[1].as<SetRenderTargetNode>();
        EXPECT_EQ(set.loadAction, c.load);
        EXPECT_EQ(set.target->loadAction, c.load);
        EXPECT_EQ(set.target->scissorRect, IntRect(1, 2, 3, 4));
        EXPECT_EQ(set.target->texture->resolvedHandle()->id(), into.id());
        EXPECT_EQ(queue.nodes[2].type(), c.merge);
        if (c.step == 3) {
            EXPECT_FLOAT_EQ(queue.nodes[2].as<MixBlitNode>().sourceWeight, 0.25f);
        }
        const auto& restore = queue.nodes[3].as<SetRenderTargetNode>();
        EXPECT_EQ(restore.target, get.handle);
        EXPECT_EQ(restore.loadAction, gpu::LoadAction::load);
    }
}

// Step s draws a flat grey of 10 s: the main texture ends with the mean of the steps.
TEST(TSSARendering, TheLoopLeavesTheMeanOfItsStepsInTheMainTexture) {
    RendererFixture f;
    const RenderTarget main = f.target({12, 10});
    RenderQueue queue;
    TSSAContext::renderWithAAIfNecessary(TSSAQuality::low, main.texture, queue, [&](const TSSAContext::RenderIterationData& d) {
        const float grey = float(d.aaContext.currentAAStep) * 10 / 255;
        queue.push({d.beginDisplaySegmentNode, ClearColorNode(RGBAColor(RGBColor(grey, grey, grey), 1)),
                    EndDisplaySegmentNode()});
        return true;
    });
    f.renderer->render(queue.graph(), main, RenderMode::export_, false);
    for (const auto& p : test::bgraPixels(*main.texture)) {
        for (size_t c = 0; c < 3; ++c) ASSERT_NEAR(p[c], 40, 2);  // mean of 0, 10, … 80
        ASSERT_EQ(p[3], 255);
    }
}

TEST(TSSARendering, TheFxaaPassDrawsThePictureThroughATemporary) {
    RendererFixture f;
    const RenderTarget main = f.target({12, 10});
    RenderQueue queue;
    renderWithFXAA(main.texture, queue, [&] { queue.push(ClearColorNode(RGBAColor(RGBColor(1, 0, 0), 1))); });
    EXPECT_EQ(queue.nodes.front().type(), RenderNodeType::createTempTarget);
    EXPECT_EQ(queue.nodes.back().type(), RenderNodeType::releaseTempTarget);
    f.renderer->render(queue.graph(), main, RenderMode::editing, false);
    for (const auto& p : test::bgraPixels(*main.texture)) ASSERT_EQ(p, (std::array<uint8_t, 4>{0, 0, 255, 255}));
}

}  // namespace
}  // namespace pemlark
