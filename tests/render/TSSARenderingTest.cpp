// The supersampling loop, the combine step and the FXAA pass: the nodes they record, and the
// pictures the recorded graphs leave in real textures.
#include "tests/render/CompositeTestSupport.hpp"
#include "tests/testkit/RendererTestSupport.hpp"

#include "engine/render/BlitNodes.hpp"
#include "engine/render/TSSAContext+Rendering.hpp"
#include "engine/render/TargetNodes.hpp"

#include <cmath>

namespace pemlark {
namespace {

using test::RendererFixture;
using TSSAQuality = TSSAContext::AAQuality;

// Collects the weights in recording order, so entry i belongs to the mix of step i + 1; step 0 has
// no mix.
std::vector<float> tssaMixWeights(const RenderQueue& queue) {
    std::vector<float> weights;
    for (const auto& node : queue.nodes)
        if (const auto* mix = node.tryAs<MixBlitNode>()) weights.push_back(mix->sourceWeight);
    return weights;
}

// Counts only the queue's own nodes and does not look inside groups.
int64_t tssaCountOf(const RenderQueue& queue, RenderNodeType type) {
    return std::count_if(queue.nodes.begin(), queue.nodes.end(), [&](const auto& n) { return n.type() == type; });
}

TEST(TSSARendering, QualityNoneDrawsOnceIntoTheLoadedMainTexture) {
    RendererFixture f;
    const auto main = f.texture({8, 8});
    RenderQueue queue;
    int calls = 0;
    // The callback answers true, which asks for more steps, yet with quality none it must still
    // run just once. It records nothing itself, so the empty queue checked at the end shows that
    // the loop added no temporary and no mix of its own.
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
        // Answering true each time keeps the loop going to the quality's last step. Nothing is
        // rendered in this test; it looks only at the data handed to each step and at the nodes
        // recorded.
        TSSAContext::renderWithAAIfNecessary(c.quality, main, queue, [&](const TSSAContext::RenderIterationData& d) {
            steps.push_back(d.aaContext.currentAAStep);
            EXPECT_EQ(d.target->targetLoadAction(), gpu::LoadAction::clear);
            const auto offset = TSSAContext::aaOffset(c.quality, d.aaContext.currentAAStep);
            EXPECT_TRUE(offset);
            // EXPECT_TRUE carries on after a failure, and ASSERT_TRUE cannot be used in a lambda
            // that returns a value, so the optional is tested again before it is read.
            if (offset) {
                EXPECT_EQ(d.aaOffset, *offset);
            }
            // Step 0 draws straight into the main texture, and the later ones into the temporary
            // that is then mixed in. For those, the segment node and the target must name the same
            // future texture, or the step would draw somewhere other than where the mix reads.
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
        // Step s is mixed in with weight 1 / (s + 1), which keeps the main texture at the mean of
        // the steps so far: 1/2 for step 1, 1/3 for step 2, and 1/9 for the last of 9.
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
    // Answering false after step 0 ends the loop. The callback's own clear must then be the only
    // node, so the temporary may not be created before the first answer is known.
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
        // The four nodes are, in order: remember the current target, switch to the destination,
        // merge, and switch back.
        ASSERT_EQ(queue.nodes.size(), 4u);
        const auto& get = queue.nodes[0].as<GetRenderTargetNode>();
        const auto& set = queue.nodes[1].as<SetRenderTargetNode>();
        // Step 0 may clear the destination because its blit replaces what was there. Later steps
        // have to load it, since the mix needs the mean gathered so far.
        EXPECT_EQ(set.loadAction, c.load);
        EXPECT_EQ(set.target->loadAction, c.load);
        EXPECT_EQ(set.target->scissorRect, IntRect(1, 2, 3, 4));
        EXPECT_EQ(set.target->texture->resolvedHandle()->id(), into.id());
        EXPECT_EQ(queue.nodes[2].type(), c.merge);
        if (c.step == 3) {
            // Step 3 is the fourth picture, so it counts for 1 / (3 + 1).
            EXPECT_FLOAT_EQ(queue.nodes[2].as<MixBlitNode>().sourceWeight, 0.25f);
        }
        const auto& restore = queue.nodes[3].as<SetRenderTargetNode>();
        // The target put back is the very handle the first node filled, and it is loaded so that
        // what was already drawn there survives the combine.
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
        // Dividing by 255 makes step s come out as the byte value 10 s, from 0 at step 0 to 80 at
        // step 8.
        const float grey = float(d.aaContext.currentAAStep) * 10 / 255;
        queue.push({d.beginDisplaySegmentNode, ClearColorNode(RGBAColor(RGBColor(grey, grey, grey), 1)),
                    EndDisplaySegmentNode()});
        return true;
    });
    f.renderer->render(queue.graph(), main, RenderMode::export_, false);
    for (const auto& p : test::bgraPixels(*main.texture)) {
        // The tolerance of 2 leaves room for the rounding that eight successive mixes can add up.
        for (size_t c = 0; c < 3; ++c) ASSERT_NEAR(p[c], 40, 2);  // mean of 0, 10, … 80
        ASSERT_EQ(p[3], 255);
    }
}

// Within an area the later steps load their target scissored to it and mix into the main texture
// through the same scissor; an area that is the whole target, or none, records the full loop, and
// an empty one stops after the first step.
TEST(TSSARendering, LaterStepsDrawAndMixOnlyWithinTheAreaTheFirstAnswers) {
    struct Case {
        const char* label;
        std::optional<IntRect> answered;
        std::optional<IntRect> scissor;  // of the later steps and their mixes
        int64_t steps;
    };
    // The answered area is cut to the 12 × 10 target before use: (-4, 6, 30, 30) spans x -4 to 26
    // and y 6 to 36, which leaves (0, 6, 12, 4). An area covering everything needs no scissor and
    // so is expected to act like no area at all, while (20, 20, 5, 5) leaves nothing and ends the
    // loop after one call.
    const Case cases[] = {
        {"an area", IntRect(2, 3, 4, 5), IntRect(2, 3, 4, 5), 9},
        {"an area reaching out of the target", IntRect(-4, 6, 30, 30), IntRect(0, 6, 12, 4), 9},
        {"the whole target", IntRect(0, 0, 12, 10), std::nullopt, 9},
        {"anywhere", std::nullopt, std::nullopt, 9},
        {"outside the target", IntRect(20, 20, 5, 5), std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RendererFixture f;
        RenderQueue queue;
        int64_t calls = 0;
        TSSAContext::renderWithAAWithin(TSSAQuality::low, f.texture({12, 10}), queue, [&](const auto& d) {
            ++calls;
            if (d.aaContext.currentAAStep > 0) {
                // With a scissor the later steps load instead of clearing.
                EXPECT_EQ(d.target->targetLoadAction(), c.scissor ? gpu::LoadAction::load : gpu::LoadAction::clear);
                EXPECT_EQ(d.target->targetScissorRect(), c.scissor);
            }
            return TSSAContext::LaterSteps{true, c.answered};
        });
        EXPECT_EQ(calls, c.steps);
        int64_t mixes = 0;
        // Each mix directly follows the node that sets its target, so the scissor is read from the
        // node before it. Writing the bound as i + 1 < size also keeps an empty queue from
        // wrapping the unsigned count.
        for (size_t i = 0; i + 1 < queue.nodes.size(); ++i) {
            if (queue.nodes[i + 1].type() != RenderNodeType::mixBlit) continue;
            ++mixes;
            EXPECT_EQ(queue.nodes[i].as<SetRenderTargetNode>().target->scissorRect, c.scissor);
        }
        // This also proves that the loop above found its mixes; with none recorded, its scissor
        // check would pass without having looked at anything.
        EXPECT_EQ(mixes, c.steps - 1);
    }
}

// A picture whose steps differ only inside the area (a grey of 20 s in the rectangle over a blue
// that every step clears to) leaves the same bytes as the full loop.
TEST(TSSARendering, TheLoopWithinAnAreaLeavesThePixelsOfTheFullLoop) {
    test::CompositeFixture f;
    const Int2 size{12, 10};
    // One grey per step, held here until both renders are done. The brightest is 20 × 8 = 160,
    // which fits a byte; a quality with 17 steps would overflow at this spacing.
    std::vector<std::shared_ptr<Texture>> greys;
    for (int64_t s = 0; s < TSSAContext::maxSteps(TSSAQuality::low); ++s)
        greys.push_back(f.solid({2, 2}, {uint8_t(20 * s), uint8_t(20 * s), uint8_t(20 * s), 255}));
    // The unit quad onto pixels [3, 7) × [2, 8).
    const AffineTransform rectangle{2 * 4.0f / 12, 0, 0, -2 * 6.0f / 10, 2 * 3.0f / 12 - 1, 1 - 2 * 2.0f / 10};
    // Both runs record their steps through this one function, so the area answered is the only
    // thing that differs between them.
    const auto picture = [&](RenderQueue& queue, const TSSAContext::RenderIterationData& d) {
        queue.push({d.beginDisplaySegmentNode, ClearColorNode(RGBAColor(RGBColor(0, 0, 1), 1)),
                    CompositeNode(test::unitQuad(), rectangle, greys[size_t(d.aaContext.currentAAStep)]->handle()),
                    EndDisplaySegmentNode()});
    };
    std::vector<std::vector<std::array<uint8_t, 4>>> results;
    for (const bool withinArea : {false, true}) {
        const RenderTarget main = f.target(size);
        RenderQueue queue;
        TSSAContext::renderWithAAWithin(TSSAQuality::low, main.texture, queue, [&](const auto& d) {
            picture(queue, d);
            // The rectangle (3, 2, 4, 6) is exactly the quad's pixels, x 3 to 7 and y 2 to 8. An
            // area smaller than what really changes would leave the pixels outside it at the first
            // step's value.
            return TSSAContext::LaterSteps{true, withinArea ? std::optional(IntRect(3, 2, 4, 6)) : std::nullopt};
        });
        f.renderer->render(queue.graph(), main, RenderMode::export_, false);
        results.push_back(test::bgraPixels(*main.texture));
    }
    EXPECT_EQ(results[0], results[1]);
    // Index 5 × 12 + 4 is the pixel (4, 5), inside the rectangle.
    EXPECT_EQ(results[1][size_t(5 * size.x + 4)][0], 80);  // the mean of 0, 20, … 160
    // The corner lies outside the area and keeps the blue, which comes first in BGRA order.
    EXPECT_EQ(results[1][0], (std::array<uint8_t, 4>{255, 0, 0, 255}));
}

TEST(TSSARendering, TheFxaaPassDrawsThePictureThroughATemporary) {
    RendererFixture f;
    const RenderTarget main = f.target({12, 10});
    RenderQueue queue;
    // The callback pushes only its picture; renderWithFXAA has to put the creation of the
    // temporary before it and the release after everything else, as the first and last nodes show.
    renderWithFXAA(main.texture, queue, [&] { queue.push(ClearColorNode(RGBAColor(RGBColor(1, 0, 0), 1))); });
    EXPECT_EQ(queue.nodes.front().type(), RenderNodeType::createTempTarget);
    EXPECT_EQ(queue.nodes.back().type(), RenderNodeType::releaseTempTarget);
    f.renderer->render(queue.graph(), main, RenderMode::editing, false);
    // A flat colour has no edges to smooth, so the pass must hand back pure red, here in BGRA
    // order, at every pixel up to the border.
    for (const auto& p : test::bgraPixels(*main.texture)) ASSERT_EQ(p, (std::array<uint8_t, 4>{0, 0, 255, 255}));
}

}  // namespace
}  // namespace pemlark
