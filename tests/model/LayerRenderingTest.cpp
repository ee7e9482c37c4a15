// Layer rendering with effects, masked walks and the effect render passes, checked on the nodes
// they record; one case runs through the Renderer on the software GPU.
#include "engine/foundation/SelectionIDRenderContext.hpp"
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/EffectTexturesOfFrame.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/ColorEffectNodes.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/MaskNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TSSAContext+Rendering.hpp"
#include "engine/render/TargetNodes.hpp"

#include "tests/testkit/RecordCheck.hpp"
#include "tests/testkit/RenderingTestSupport.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace pemlark::layer_rendering_test {
namespace {

using test::g;
using test::BoxLayer;
using test::ProbeEffect;
using test::RenderingScene;
using test::nodeTypes;
using T = RenderNodeType;

TEST(LayerRendering, ClampTargetSizeAndQualities) {
    struct Case {
        int64_t w, h, limit;
        LayerRenderUtils::ClampedSize expected;
    };
    // Scaled sides are rounded down: 1000 × 512 / 3000 = 170.67 gives 170, and 1060 × 2046 / 2060
    // = 1052.8 gives 1052. A box exactly at the limit keeps its size and factor 1. In the last
    // case 10 × 1024 / 9000 = 1.14 becomes width 1, yet the factor stays 1024 / 9000: it comes
    // from the unrounded width, not from 1 / 10.
    const std::vector<Case> cases = {
        {100, 50, 512, {100, 50, 1}},
        {512, 512, 512, {512, 512, 1}},
        {3000, 1000, 512, {512, 170, 512.0f / 3000}},
        {2060, 1060, 2046, {2046, 1052, 2046.0f / 2060}},
        {10, 9000, 1024, {1, 1024, float(1024.0 * 10 / 9000) / 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const auto got = LayerRenderUtils::clampTargetSize(c.w, c.h, c.limit);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
        EXPECT_FLOAT_EQ(got.factor, c.expected.factor);
    }
    EXPECT_EQ(LayerRenderUtils::maxTargetSide(EffectRenderQuality::low), 512);
    EXPECT_EQ(LayerRenderUtils::maxTargetSide(EffectRenderQuality::ultra), 4096);
    EXPECT_EQ(LayerRenderUtils::rasterizationBox(EffectRenderQuality::medium), 1024);
    // Raw values run from 0 to 3. A neighbour on either side gives an empty result, not the
    // nearest quality.
    EXPECT_FALSE(effectRenderQualityFromRaw(4));
    EXPECT_FALSE(effectRenderQualityFromRaw(-1));
    int64_t raw = 0;
    for (EffectRenderQuality q : allEffectRenderQualities()) {
        EXPECT_EQ(static_cast<int64_t>(q), raw);
        EXPECT_EQ(effectRenderQualityFromRaw(raw), q);
        // One quality up doubles the side: 512, 1024, 2048 and 4096 for raw 0 to 3.
        EXPECT_EQ(LayerRenderUtils::maxTargetSide(q), 512 << raw);
        ++raw;
    }
    // Without this count an empty or shortened list would pass the loop unnoticed.
    EXPECT_EQ(raw, 4);
}

// The example of the layer renderer: a 512 × 128 path with a pixelate effect at quality high.
// An effect that grows the bounds but hands its input back leaves the input where it was: drawn
// over the grown bounds, the picture would stretch into a larger copy.
TEST(LayerRendering, AnEffectHandingItsInputBackKeepsTheInputsBounds) {
    RenderingScene scene;
    auto pixel = scene.add<BoxLayer>("p", LayerType::pixel, Rect(10, 20, 100, 50));
    auto grow = scene.addEffect<ProbeEffect>(*pixel, "grow");
    // The effect announces 20 units more on each side but returns its input texture, so the
    // announced bounds and the picture no longer agree.
    grow->grow = 20;
    grow->handBack = true;
    // Stands behind the growing effect to record which bounds and scale are handed on.
    auto after = scene.addEffect<ProbeEffect>(*pixel, "after");
    RenderQueue queue;
    LayerRenderUtils::render(*pixel, scene.context, nullptr, queue);
    ASSERT_EQ(after->contexts.size(), 1u);
    EXPECT_EQ(after->contexts[0].inputBoundsInLayerSpace, Rect(10, 20, 100, 50));
    // Scale of the first target, read back as its width over the layer's 100 units, so the check
    // does not depend on the scene's quality setting.
    const float firstScale = float(queue.nodes[0].as<BeginDisplaySegmentNode>().targetSize.x) / 100;
    EXPECT_FLOAT_EQ(after->contexts[0].rasterizationScale, firstScale) << "the input's own scale";
    const CompositeNode* composite = nullptr;
    for (const auto& node : queue.nodes)
        if (node.type() == T::composite) composite = &node.as<CompositeNode>();
    ASSERT_TRUE(composite);
    // The corners of the unit square must land on the ungrown bounds: (10, 20) and (10 + 100, 20 +
    // 50). With the grown bounds they would land on (-10, 0) and (130, 90).
    EXPECT_EQ(composite->mvp * (Float2{0, 0}), (Float2{10, 20}));
    EXPECT_EQ(composite->mvp * (Float2{1, 1}), (Float2{110, 70}));
}

// With a fixed-resolution effect the path is rastered to fill the quality's box, whatever its size
// on screen: 2048 / 512 gives scale 4 although the view projection halves the layer.
TEST(LayerRendering, PathWithPixelateRastersAtTheBox) {
    RenderingScene scene;
    auto path = scene.add<BoxLayer>("path", LayerType::path, Rect(10, 20, 512, 128));
    auto pixelate = scene.addEffect<PixelateEffect>(*path, "pix");
    scene.set->withRenderData<PixelateEffect::RenderData>(pixelate->id(), [](auto& d) { d.cellSize = 8; });
    TSSAContext aa(TSSAContext::AAQuality::high, 3);
    scene.context.aaContext = &aa;  // no jitter with a fixed-resolution effect
    scene.context.viewProjection = AffineTransform{0.5f, 0, 0, 0.5f, 0, 0};
    RenderQueue queue;
    LayerRenderUtils::render(*path, scene.context, nullptr, queue);
    // Nodes 0 to 2 draw the path into its own target, nodes 3 to 5 pixelate it into a second one.
    // The first target is released once the pixelate pass has read it, the second once the
    // composite has. The fixed indices below depend on this order.
    EXPECT_EQ(nodeTypes(queue),
              (std::vector<T>{T::beginDisplaySegment, T::clearColor, T::endDisplaySegment, T::beginDisplaySegment,
                              T::pixelate, T::endDisplaySegment, T::releaseTempTarget, T::composite,
                              T::releaseTempTarget}));
    const auto& first = queue.nodes[0].as<BeginDisplaySegmentNode>();
    EXPECT_EQ(first.targetSize, (Int2{2048, 512}));
    EXPECT_TRUE(first.futureTargetNeedsInitialization);
    EXPECT_EQ(first.indexOfEndSegmentNode, -1);
    ASSERT_EQ(path->drawnWith.size(), 1u);
    // scale(4) · translate(−origin), no jitter; pixel (0, 0) at the top left.
    EXPECT_EQ(path->drawnWith[0].viewMat, (AffineTransform{4, 0, 0, 4, -40, -80}));
    // Maps 2048 × 512 target pixels onto the range -1 to 1. The negative y scale with offset 1
    // sends row 0 to the top edge.
    EXPECT_EQ(path->drawnWith[0].projMat, (AffineTransform{2.0f / 2048, 0, 0, -2.0f / 512, -1, 1}));
    // Drawing into its own target, the layer gets opacity 1 and normal blending, because the
    // composite applies its 0.8 and multiply. Applied in both places, the opacity would come out
    // as 0.8 × 0.8 = 0.64.
    EXPECT_EQ(path->overridesSeen[0].opacity, 1.0f);
    EXPECT_EQ(path->overridesSeen[0].blendMode, BlendMode::normal);
    EXPECT_EQ(queue.nodes[3].as<BeginDisplaySegmentNode>().targetSize, (Int2{2048, 512}));
    const auto& pix = queue.nodes[4].as<PixelateNode>();
    // The node's size is in layer units, the 2048 × 512 target divided by the scale 4. A cell of 8
    // units out of 512 therefore covers 32 target pixels.
    EXPECT_EQ(pix.width, 512);
    EXPECT_EQ(pix.height, 128);
    // The composite maps the unit square onto the bounds through the view projection.
    const auto& composite = queue.nodes[7].as<CompositeNode>();
    // The unit square becomes 512 × 128 at (10, 20), and the view projection halves that: scales
    // 256 and 64, offsets 5 and 10.
    EXPECT_EQ(composite.mvp, (AffineTransform{256, 0, 0, 64, 5, 10}));
    EXPECT_EQ(composite.textureFiltering, TextureFilteringMode::linearMinNearestMag);
    EXPECT_EQ(composite.aaMode, AAMode::quadEdgeAA);
    EXPECT_FALSE(composite.tint);
    EXPECT_FALSE(composite.selectionIdRendering);
    EXPECT_EQ(composite.opacity, 0.8f);  // the layer's own
    EXPECT_EQ(composite.blendMode, BlendMode::multiply);
}

// The step's jitter, held by the caller's view, moves the layer once: it is drawn jittered into
// its own target, and that target is composited without the jitter.
TEST(LayerRendering, JitterAndOnScreenScaleWithoutFixedEffects) {
    RenderingScene scene;
    auto vector = scene.add<BoxLayer>("v", LayerType::vector, Rect(0, 0, 100, 50));
    scene.addEffect<ProbeEffect>(*vector, "probe");
    TSSAContext aa(TSSAContext::AAQuality::high, 1);
    const AffineTransform jitter = *aa.aaOffset();
    const AffineTransform projection{2.0f / 400, 0, 0, -2.0f / 200, -1, 1};
    scene.context.aaContext = &aa;
    // The jitter stands to the left of the scale and so is applied after it: it moves the picture
    // by its own amount, not by three times that.
    scene.context.viewMat = jitter * AffineTransform{3, 0, 0, 3, 0, 0};
    scene.context.projMat = projection;
    scene.context.viewProjection = projection * scene.context.viewMat;
    RenderQueue queue;
    LayerRenderUtils::render(*vector, scene.context, nullptr, queue);
    // 100 × 50 units at the view's scale of 3. No fixed-resolution effect is present, so the size
    // on screen decides.
    EXPECT_EQ(queue.nodes[0].as<BeginDisplaySegmentNode>().targetSize, (Int2{300, 150}));
    // Compares the six coefficients with a tolerance, since the renderer may multiply in another
    // order and round differently.
    const auto near = [](const AffineTransform& got, const AffineTransform& expected) {
        for (auto [a, b] : {std::pair{got.a, expected.a}, {got.b, expected.b}, {got.c, expected.c}, {got.d, expected.d},
                            {got.tx, expected.tx}, {got.ty, expected.ty}})
            EXPECT_NEAR(a, b, 1e-5);
    };
    near(vector->drawnWith[0].viewMat, jitter * AffineTransform{3, 0, 0, 3, 0, 0});
    // With a zero offset the jittered and unjittered matrices would be equal and the checks around
    // this one would prove nothing.
    EXPECT_NE(jitter.tx, 0);
    const CompositeNode* composite = nullptr;
    for (const auto& node : queue.nodes)
        if (node.type() == T::composite) composite = &node.as<CompositeNode>();
    ASSERT_TRUE(composite);
    // The unit square becomes 300 × 150 pixels at the origin, with no jitter left in. If it
    // stayed, the layer would be displaced twice, once in its target and once here.
    near(composite->mvp, projection * AffineTransform{300, 0, 0, 150, 0, 0});
}

// A frame whose steps are all recorded into one queue finishes a layer with effects in its first
// step: the layer is drawn at each step's jitter once, the mean goes through the effects once and
// is composited unjittered. The later steps composite that texture again, which no step draws
// otherwise, and the frame releases it after them.
TEST(LayerRendering, TheStepsOfAFrameShareALayersEffects) {
    RenderingScene scene;
    auto vector = scene.add<BoxLayer>("v", LayerType::vector, Rect(0, 0, 100, 50));
    vector->fillBoundsOnly = true;
    auto probe = scene.addEffect<ProbeEffect>(*vector, "probe");
    // Makes the probe return a texture of its own, so what the steps share is the effects' output
    // and not a target the layer was drawn into.
    probe->newTexture = true;
    const auto quality = TSSAContext::AAQuality::high;
    const AffineTransform view{3, 0, 0, 3, 0, 0};
    const AffineTransform projection{2.0f / 400, 0, 0, -2.0f / 200, -1, 1};
    // A step that has no offset counts as the identity, so its expected view is the plain one.
    const auto jitterOf = [&](int64_t step) { return TSSAContext::aaOffset(quality, step).value_or(AffineTransform()); };
    const auto near = [](const AffineTransform& got, const AffineTransform& expected) {
        for (auto [a, b] : {std::pair{got.a, expected.a}, {got.b, expected.b}, {got.c, expected.c}, {got.d, expected.d},
                            {got.tx, expected.tx}, {got.ty, expected.ty}})
            EXPECT_NEAR(a, b, 1e-5);
    };
    // One object serves the whole frame: it carries the finished texture from the first render to
    // the later ones, and its release call comes after the last step.
    EffectTexturesOfFrame shared;
    const int64_t steps = TSSAContext::maxSteps(quality);
    // A queue per step shows which step recorded what. The vector has its full size from the
    // start, so references into it stay valid.
    std::vector<RenderQueue> queues(static_cast<size_t>(steps));
    for (int64_t step = 0; step < steps; ++step) {
        const TSSAContext aa(quality, step);
        // The context holds a pointer to an object that lives for this iteration, so it is set
        // again before the next render.
        scene.context.aaContext = &aa;
        scene.context.viewMat = jitterOf(step) * view;
        scene.context.projMat = projection;
        scene.context.viewProjection = projection * scene.context.viewMat;
        scene.context.effectTexturesOfFrame = &shared;
        shared.beginStep();
        LayerRenderUtils::render(*vector, scene.context, nullptr, queues[size_t(step)]);
    }
    // There is one drawing for each step, and they belong to the first render: the later queues
    // turn out below to hold a single composite.
    ASSERT_EQ(vector->drawnWith.size(), size_t(steps));
    for (int64_t step = 0; step < steps; ++step) {
        SCOPED_TRACE(step);
        near(vector->drawnWith[size_t(step)].viewMat, jitterOf(step) * view);
        // The drawings inside the first step are given no shared textures. What is shared is the
        // layer's finished result, while these drawings differ by their jitter.
        EXPECT_FALSE(vector->drawnWith[size_t(step)].effectTexturesOfFrame);
    }
    EXPECT_EQ(probe->contexts.size(), 1u);
    // A composite at the very end also means that no release was recorded behind it, so the
    // texture is still there for the later steps.
    const AnyRenderNode& last = queues[0].nodes.back();
    ASSERT_EQ(last.type(), T::composite);
    const auto& composite = last.as<CompositeNode>();
    ASSERT_TRUE(composite.texture.unsizedFutureTextureHandle());
    const std::shared_ptr<UnsizedFutureTextureHandle> texture = *composite.texture.unsizedFutureTextureHandle();
    near(composite.mvp, projection * AffineTransform{300, 0, 0, 150, 0, 0});
    // Checked for the 400 × 200 target that the projection is made for. The jitter is already
    // averaged into the texture, so no area is left that differs between steps.
    EXPECT_EQ(areaWhereJitteredStepsDiffer(queues[0].nodes, {400, 200}), IntRect::zero);
    for (int64_t step = 1; step < steps; ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(nodeTypes(queues[size_t(step)]), std::vector<T>{T::composite});
        const auto& again = queues[size_t(step)].nodes[0].as<CompositeNode>();
        // Compared exactly and not with a tolerance: the later steps place the texture with the
        // first step's matrix, although their own viewMat carries another jitter.
        EXPECT_EQ(again.mvp, composite.mvp);
        ASSERT_TRUE(again.texture.unsizedFutureTextureHandle());
        EXPECT_EQ(*again.texture.unsizedFutureTextureHandle(), texture);
    }
    RenderQueue end;
    // The frame's object records the release that the steps left out, here into a queue of its own
    // so it can be seen by itself.
    shared.release(end);
    ASSERT_EQ(nodeTypes(end), std::vector<T>{T::releaseTempTarget});
    EXPECT_EQ(end.nodes[0].as<ReleaseTempTargetNode>().textureHandle, texture);
}

// A layer reaching the target unrotated begins its first target on one of the target's pixels,
// and that target's pixels cover whole pixels of the layer: nothing is stretched or moved by
// part of a pixel.
TEST(LayerRendering, TheFirstTargetLiesOnTheTargetsPixels) {
    struct Case {
        Rect bounds;
        AffineTransform view;
        Int2 size;
        Rect covered;
    };
    // Bounds go through the view, are widened to whole pixels and go back. In the third case x
    // runs from 1.25 × 2 + 0.25 = 2.75 to 11.25 × 2 + 0.25 = 22.75 and widens to 2 and 23, which
    // makes 21 pixels. Back in the layer they begin at (2 − 0.25) / 2 = 0.875 and span 21 / 2 =
    // 10.5.
    const std::vector<Case> cases = {
        {Rect(0, 0, 16.3f, 10), AffineTransform::identity, {17, 10}, Rect(0, 0, 17, 10)},
        {Rect(3.4f, 2.75f, 12.35f, 5), AffineTransform::identity, {13, 6}, Rect(3, 2, 13, 6)},
        {Rect(1.25f, 0.5f, 10, 10), AffineTransform{2, 0, 0, 2, 0.25f, 0}, {21, 20}, Rect(0.875f, 0.5f, 10.5f, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bounds.origin.x);
        RenderingScene scene;
        auto vector = scene.add<BoxLayer>("v", LayerType::vector, c.bounds);
        auto probe = scene.addEffect<ProbeEffect>(*vector, "probe");
        scene.context.viewMat = c.view;
        RenderQueue queue;
        LayerRenderUtils::render(*vector, scene.context, nullptr, queue);
        EXPECT_EQ(queue.nodes[0].as<BeginDisplaySegmentNode>().targetSize, c.size);
        ASSERT_EQ(probe->contexts.size(), 1u);
        // The effect is told the box its input texture covers, not the layer's own bounds: 17 wide
        // for a layer of 16.3 in the first case.
        const Rect got = probe->contexts[0].inputBoundsInLayerSpace;
        EXPECT_NEAR(got.origin.x, c.covered.origin.x, 1e-4);
        EXPECT_NEAR(got.origin.y, c.covered.origin.y, 1e-4);
        EXPECT_NEAR(got.size.x, c.covered.size.x, 1e-4);
        EXPECT_NEAR(got.size.y, c.covered.size.y, 1e-4);
    }
}

// At low quality a side may have 512 pixels. The 3000 × 1000 layer is scaled by 512 / 3000, and
// its height of 170.67 is rounded down to 170.
TEST(LayerRendering, LowQualityShrinksTheFirstTarget) {
    RenderingScene scene;
    scene.context.effectRenderQuality = EffectRenderQuality::low;
    auto pixel = scene.add<BoxLayer>("p", LayerType::pixel, Rect(0, 0, 3000, 1000));
    auto probe = scene.addEffect<ProbeEffect>(*pixel, "probe");
    RenderQueue queue;
    LayerRenderUtils::render(*pixel, scene.context, nullptr, queue);
    EXPECT_EQ(queue.nodes[0].as<BeginDisplaySegmentNode>().targetSize, (Int2{512, 170}));
    ASSERT_EQ(probe->contexts.size(), 1u);
    const EffectRenderContext& c = probe->contexts[0];
    EXPECT_FLOAT_EQ(c.rasterizationScale, 512.0f / 3000);
    EXPECT_EQ(c.maxTargetSize, (Int2{512, 512}));
    // Clamping lowers the resolution and leaves the place alone: the bounds stay 3000 × 1000 in
    // layer units, so the small texture still stands for the whole layer.
    EXPECT_EQ(c.inputBoundsInLayerSpace, Rect(0, 0, 3000, 1000));
}

// Growing by 10 on each side makes 2060 × 1060, while growing effects have to fit 2048 − 2 = 2046.
// The output shrinks by k = 2046 / 2060 = 0.993 to 2046 × 1052, although the ungrown 2040 × 1040
// would have fitted.
TEST(LayerRendering, GrowingEffectsFitTwoPixelsUnderTheLimit) {
    RenderingScene scene;
    auto pixel = scene.add<BoxLayer>("p", LayerType::pixel, Rect(0, 0, 2040, 1040));
    auto grow = scene.addEffect<ProbeEffect>(*pixel, "grow");
    grow->grow = 10;
    auto after = scene.addEffect<ProbeEffect>(*pixel, "after");
    RenderQueue queue;
    LayerRenderUtils::render(*pixel, scene.context, nullptr, queue);
    ASSERT_EQ(grow->contexts.size(), 1u);
    const EffectRenderContext& c = grow->contexts[0];
    const float k = 2046.0f / 2060;
    EXPECT_EQ(c.outputTargetSize, (Int2{2046, 1052}));
    EXPECT_FLOAT_EQ(c.rasterizationScale, k);
    // The input's size is given at the output's scale: 2040 × 0.9932 is about 2026.
    EXPECT_FLOAT_EQ(c.logicalInputSize.x, 2040 * k);
    EXPECT_EQ(c.inputBoundsInLayerSpace, Rect(0, 0, 2040, 1040));
    // The next effect sees the grown bounds at the reduced scale.
    ASSERT_EQ(after->contexts.size(), 1u);
    EXPECT_FLOAT_EQ(after->contexts[0].rasterizationScale, k);
    // ... grown outwards to whole output pixels: by less than one output pixel on each side.
    const Rect grown = after->contexts[0].inputBoundsInLayerSpace;
    EXPECT_LE(grown.origin.x, -10);
    // One output pixel is 1 / k = 1.007 layer units, the most that rounding outwards may add on a
    // side. The exact edges would be -10 and 2040 + 10 = 2050.
    EXPECT_GT(grown.origin.x, -10 - 1 / k);
    EXPECT_GE(grown.origin.x + grown.size.x, 2050);
    EXPECT_LT(grown.origin.x + grown.size.x, 2050 + 1 / k);
    EXPECT_EQ(after->contexts[0].outputTargetSize, (Int2{2046, 1052}));  // unchanged bounds: the input's size
}

// Covers the ways out of the usual chain of target, effects and composite. A lone clearColor
// stands for the layer drawing itself straight into the caller's queue, with no target opened.
TEST(LayerRendering, EarlyStops) {
    struct Case {
        const char* label;
        std::function<void(RenderingScene&, BoxLayer&)> setUp;
        std::vector<T> expected;
        // How often the layer's own drawing runs: 0 when an effect draws in its place or the layer
        // is hidden.
        size_t ownRenders;
    };
    // In the case with an empty output the first target is already drawn when the effect yields
    // nothing. It still has to be released, although no composite follows.
    const std::vector<Case> cases = {
        {"no effects", [](RenderingScene&, BoxLayer&) {}, {T::clearColor}, 1},
        {"hidden and no-op effects draw the layer as without effects",
         [](RenderingScene& s, BoxLayer& l) {
             // Five entries that must be passed over: a hidden effect, a no-op, adjustments with
             // no values set, an id that resolves to nothing and the layer's own id. If one of
             // them counted as active, a target would be opened for nothing.
             s.addEffect<ProbeEffect>(l, "hidden")->visible = false;
             s.addEffect<ProbeEffect>(l, "noop")->noOp = true;
             s.addEffect<AdjustmentsEffect>(l, "zero");
             l.effects->push_back(g("missing"));
             l.effects->push_back(l.id());  // a layer that is not an effect
         },
         {T::clearColor}, 1},
        {"effects switched off in the set",
         [](RenderingScene& s, BoxLayer& l) {
             s.addEffect<ProbeEffect>(l, "e");
             // The effect itself stays visible and active. The switch of the set alone sends the
             // layer down the plain path.
             s.useSet(false);
         },
         {T::clearColor}, 1},
        {"a hidden layer with an active effect draws nothing",
         [](RenderingScene& s, BoxLayer& l) {
             s.addEffect<ProbeEffect>(l, "e");
             // Visibility has to be settled before a target is opened, or the queue would hold a
             // segment for a layer that is not shown.
             l.visible = false;
         },
         {}, 0},
        {"one effect drawing the layer directly",
         [](RenderingScene& s, BoxLayer& l) { s.addEffect<ProbeEffect>(l, "e")->direct = true; }, {T::clearComposite}, 0},
        {"an empty output drops the layer",
         [](RenderingScene& s, BoxLayer& l) { s.addEffect<ProbeEffect>(l, "e")->empty = true; },
         {T::beginDisplaySegment, T::clearColor, T::endDisplaySegment, T::releaseTempTarget}, 1},
        {"empty bounds", [](RenderingScene& s, BoxLayer& l) {
             s.addEffect<ProbeEffect>(l, "e");
             // A single zero side is enough: no target can be made, and the layer is drawn without
             // its effect.
             l.bounds = Rect(0, 0, 0, 10);
         }, {T::clearColor}, 1},
        {"infinite bounds", [](RenderingScene& s, BoxLayer& l) {
             s.addEffect<ProbeEffect>(l, "e");
             l.bounds = Rect(0, 0, std::numeric_limits<float>::infinity(), 10);
         }, {T::clearColor}, 1},
        {"NaN origin", [](RenderingScene& s, BoxLayer& l) {
             s.addEffect<ProbeEffect>(l, "e");
             // The size is an ordinary 10 × 10, so a check of the size alone would let this
             // through. NaN also makes ordinary comparisons false, so a range test must be written
             // to reject it.
             l.bounds = Rect(std::numeric_limits<float>::quiet_NaN(), 0, 10, 10);
         }, {T::clearColor}, 1},
        {"bounds past any target", [](RenderingScene& s, BoxLayer& l) {
             s.addEffect<ProbeEffect>(l, "e");
             // Finite, but far past the range of a 64-bit integer, about 9.2e18. It has to be
             // turned away before it is converted to a pixel count.
             l.bounds = Rect(0, 0, 3e30f, 10);
         }, {T::clearColor}, 1},
        {"no clip to measure in", [](RenderingScene& s, BoxLayer& l) {
             s.addEffect<ProbeEffect>(l, "e");
             // The bounds are measured in a clip. With neither an animation context nor a clip
             // cache there is none, and the layer is drawn plainly.
             s.context.animationRenderContext = nullptr;
         }, {T::clearColor}, 1},
        {"the clip from the cache when there is no animation context", [](RenderingScene& s, BoxLayer& l) {
             s.addEffect<ProbeEffect>(l, "e");
             s.context.animationRenderContext = nullptr;
             // Differs from the case before by this line alone: the cache supplies the clip and
             // the full chain runs. The probe hands its input back, so one target and one release
             // are enough.
             s.context.animationClips = &s.cache;
         }, {T::beginDisplaySegment, T::clearColor, T::endDisplaySegment, T::composite, T::releaseTempTarget}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RenderingScene scene;
        auto layer = scene.add<BoxLayer>("L", LayerType::pixel, Rect(0, 0, 40, 30));
        // Gives the layer an empty effect list before setUp runs. The first case thus tests a list
        // without entries, and a case can push bare ids.
        layer->effects.emplace();
        c.setUp(scene, *layer);
        const LayerRenderOverrideContext overrides{0.5f, std::nullopt};
        RenderQueue queue;
        LayerRenderUtils::render(*layer, scene.context, &overrides, queue);
        EXPECT_EQ(nodeTypes(queue), c.expected);
        EXPECT_EQ(layer->drawnWith.size(), c.ownRenders);
        // A layer drawn straight into the caller's queue must receive the caller's override
        // itself. Inside its own target it would see opacity 1, with the 0.5 left to the
        // composite.
        if (c.expected == std::vector<T>{T::clearColor}) {
            EXPECT_EQ(layer->overridesSeen[0].opacity, 0.5f);
        }
    }
}

// In a selection pass a layer of type standard is drawn directly and its effect is skipped. The
// pixel layer of the next test keeps its target and composite in the same kind of pass.
TEST(LayerRendering, AnimationLayersIgnoreEffectsInSelectionPasses) {
    RenderingScene scene;
    auto animation = scene.add<BoxLayer>("a", LayerType::standard, Rect(0, 0, 10, 10));
    scene.addEffect<ProbeEffect>(*animation, "e");
    SelectionIDRenderContext selection;
    scene.context.selectionRenderContext = &selection;
    RenderQueue queue;
    LayerRenderUtils::render(*animation, scene.context, nullptr, queue);
    EXPECT_EQ(nodeTypes(queue), (std::vector<T>{T::clearColor}));
}

// In a selection pass the composite colours the layer's texture with the colour handed out for its
// id, so the picture tells which layer lies where.
TEST(LayerRendering, SelectionPassesCompositeSelectionIds) {
    RenderingScene scene;
    auto pixel = scene.add<BoxLayer>("p", LayerType::pixel, Rect(0, 0, 10, 10));
    pixel->opacity = 0.1f;
    scene.addEffect<ProbeEffect>(*pixel, "e");
    SelectionIDRenderContext selection;
    // Uses up a colour for another id, so the layer gets number 1, seen as 1 / 255 in blue, and
    // not a black that could pass for a default.
    selection.nextColor(g("other"));
    scene.context.selectionRenderContext = &selection;
    RenderQueue queue;
    LayerRenderUtils::render(*pixel, scene.context, nullptr, queue);
    // The composite stands second to last, as the release of the texture it reads closes the
    // queue.
    const auto& composite = queue.nodes[queue.nodes.size() - 2].as<CompositeNode>();
    ASSERT_TRUE(composite.tint);
    EXPECT_EQ(*composite.tint, (RGBColor{0, 0, 1.0f / 255}));
    EXPECT_TRUE(composite.selectionIdRendering);
    EXPECT_EQ(selection.ids().back(), pixel->id());
}

// Opacity and blend mode are settled separately: the override's value if it has one, else the
// layer's own, else 1 and normal.
TEST(LayerRendering, OverridesOfTheComposite) {
    struct Case {
        const char* label;
        std::optional<LayerRenderOverrideContext> overrides;
        bool plain;  // a layer with no opacity or blend mode of its own
        float opacity;
        BlendMode blendMode;
    };
    // An override replaces the layer's value and is not multiplied with it: 0.5 on a layer of 0.8
    // gives 0.5, not 0.4.
    const std::vector<Case> cases = {
        {"override opacity only", LayerRenderOverrideContext{0.5f, std::nullopt}, false, 0.5f, BlendMode::multiply},
        {"both overrides", LayerRenderOverrideContext{0.25f, BlendMode::screen}, false, 0.25f, BlendMode::screen},
        {"no overrides", std::nullopt, false, 0.8f, BlendMode::multiply},
        {"a layer without opacity or blend mode", std::nullopt, true, 1, BlendMode::normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RenderingScene scene;
        std::shared_ptr<BaseLayer> layer;
        if (c.plain) {
            auto plain = scene.add<test::PlainBoxLayer>("p", Rect(0, 0, 10, 10));
            layer = plain;
        } else {
            layer = scene.add<BoxLayer>("p", LayerType::pixel, Rect(0, 0, 10, 10));
        }
        scene.addEffect<ProbeEffect>(*layer, "e");
        RenderQueue queue;
        // Passes the address of the value inside the optional, or null when the case has no
        // overrides, which is not the same as an override with empty fields.
        LayerRenderUtils::render(*layer, scene.context, c.overrides ? &*c.overrides : nullptr, queue);
        const auto& composite = queue.nodes[queue.nodes.size() - 2].as<CompositeNode>();
        EXPECT_EQ(composite.opacity, c.opacity);
        EXPECT_EQ(composite.blendMode, c.blendMode);
    }
}

// A render override named by a layer's id takes over that layer's drawing inside its own target:
// the node it pushes comes right behind the start of the segment.
TEST(LayerRendering, RenderOverridesReplaceTheLayersOwnDrawing) {
    RenderingScene scene;
    auto pixel = scene.add<BoxLayer>("p", LayerType::pixel, Rect(0, 0, 10, 10));
    scene.addEffect<ProbeEffect>(*pixel, "e");
    std::vector<std::optional<float>> overrideOpacities;
    AnimationRenderContext::RenderOverride renderOverride;
    renderOverride.contentLayerToReplace = pixel->id();
    renderOverride.render = [&](const BaseLayer* layer, RenderQueue& q, LayerRenderContext&,
                                const LayerRenderOverrideContext* o) {
        EXPECT_EQ(layer, pixel.get());
        // An empty optional stands for a missing override as well as for one without an opacity,
        // so neither can be mistaken for a real value.
        overrideOpacities.push_back(o ? o->opacity : std::nullopt);
        q.push(ClearNode());
    };
    scene.animation->renderOverride = renderOverride;
    RenderQueue queue;
    LayerRenderUtils::render(*pixel, scene.context, nullptr, queue);
    EXPECT_TRUE(pixel->drawnWith.empty());
    // One call, with opacity 1: the replacement gets the same neutral override as the layer's own
    // drawing into a target would.
    EXPECT_EQ(overrideOpacities, (std::vector<std::optional<float>>{1.0f}));
    EXPECT_EQ(queue.nodes[1].type(), T::clear);
    // A layer the override does not name draws itself.
    auto other = scene.add<BoxLayer>("o", LayerType::pixel, Rect(0, 0, 10, 10));
    RenderQueue second;
    LayerRenderUtils::render(*other, scene.context, nullptr, second);
    EXPECT_EQ(other->drawnWith.size(), 1u);
}

// Seeded chains of effects on layers of random sizes: every target fits M and every temporary
// texture made is released exactly once, after its last use.
TEST(LayerRendering, EffectChainsKeepTargetsBoundedAndReleaseEachTextureOnce) {
    // The fixed seed makes a failing round come back in the next run of the same build, and the
    // trace below gives its number.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> side(0.5f, 9000);
    std::uniform_int_distribution<int> effects(1, 4), kind(0, 3), quality(0, 3);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        RenderingScene scene;
        scene.context.effectRenderQuality = static_cast<EffectRenderQuality>(quality(rng));
        const int64_t m = LayerRenderUtils::maxTargetSide(scene.context.effectRenderQuality);
        const LayerType type = kind(rng) < 2 ? LayerType::vector : LayerType::pixel;
        auto layer = scene.add<BoxLayer>("L", type, Rect(-side(rng) / 2, 10, side(rng), side(rng)));
        // The scales lie between 0.0005 and 9, chosen separately for x and y, so the size on
        // screen ranges from below one pixel to far above the limit and is often strongly
        // distorted.
        scene.context.viewMat = AffineTransform{side(rng) / 1000, 0, 0, side(rng) / 1000, 0, 0};
        const int count = effects(rng);
        for (int e = 0; e < count; ++e) {
            switch (kind(rng)) {
                case 0: {
                    // The index keeps names, and with them ids, distinct when a chain holds
                    // several effects of one kind.
                    auto p = scene.addEffect<ProbeEffect>(*layer, ("grow" + std::to_string(e)).c_str());
                    p->grow = side(rng) / 10;
                    // Growing by up to 900 units and returning a new texture adds a target whose
                    // size has to be clamped again.
                    p->newTexture = true;
                    break;
                }
                // Hands its input back at the same size, so a wrong extra release of that texture
                // would show in the counts.
                case 1: scene.addEffect<ProbeEffect>(*layer, ("same" + std::to_string(e)).c_str()); break;
                case 2: {
                    auto px = scene.addEffect<PixelateEffect>(*layer, ("pix" + std::to_string(e)).c_str());
                    // A cell above 1 is needed, since a pixelate effect returns its input
                    // untouched for 1 or less.
                    scene.set->withRenderData<PixelateEffect::RenderData>(px->id(), [](auto& d) { d.cellSize = 4; });
                    break;
                }
                // Adjustments change the input in place and open no segment, so the same texture
                // travels on to the next effect.
                default: {
                    auto a = scene.addEffect<AdjustmentsEffect>(*layer, ("adj" + std::to_string(e)).c_str());
                    scene.set->withRenderData<AdjustmentsEffect::RenderData>(a->id(), [](auto& d) { d.hue = 0.5f; });
                }
            }
        }
        RenderQueue queue;
        LayerRenderUtils::render(*layer, scene.context, nullptr, queue);
        // Textures are counted by the address of their handle. The nodes in the queue hold on to
        // the handles, so no address can pass to another texture during the count.
        std::map<const void*, int> made, released;
        for (const AnyRenderNode& node : queue.nodes) {
            if (node.type() == T::beginDisplaySegment) {
                const auto& begin = node.as<BeginDisplaySegmentNode>();
                EXPECT_LE(begin.targetSize.x, m);
                EXPECT_LE(begin.targetSize.y, m);
                // A side of 0.5 units at a scale of 0.0005 would round down to nothing. A target
                // needs at least one pixel each way.
                EXPECT_GE(begin.targetSize.x, 1);
                EXPECT_GE(begin.targetSize.y, 1);
                ++made[begin.futureTargetTexture.get()];
            } else if (node.type() == T::releaseTempTarget) {
                const void* t = node.as<ReleaseTempTargetNode>().textureHandle.get();
                // Nodes are visited in the order recorded, so a release placed ahead of its
                // segment finds no entry yet.
                EXPECT_EQ(made.count(t), 1u) << "released before it was made";
                ++released[t];
            } else if (node.type() == T::composite) {
                // The map holds the releases met so far, so a composite that reads a texture
                // already given back is caught here.
                for (const auto& [t, n] : released) EXPECT_NE(t, node.as<CompositeNode>().texture.unsizedFutureTextureHandle()->get());
            }
        }
        // Equal maps rule out a texture left unreleased and one released too often. Together with
        // the count of 1 checked next, each texture is made once and released once.
        EXPECT_EQ(made, released);
        for (const auto& [t, n] : made) EXPECT_EQ(n, 1);
        // The sizes offered to the probes must keep to the limit too, even where a probe opens no
        // target and the loop above has nothing to measure.
        for (const ProbeEffect* p : scene.probes)
            for (const EffectRenderContext& c : p->contexts) {
                EXPECT_LE(c.outputTargetSize.x, m);
                EXPECT_LE(c.outputTargetSize.y, m);
            }
    }
}

// Masked walks: each id's layer draws a clear-colour node whose red names it.
struct MaskWalk {
    // Layers are found by name, while ids gives the order of the walk. An id that stands in ids
    // alone plays a layer that cannot be resolved.
    std::map<std::string, std::shared_ptr<BaseLayer>> layers;
    std::vector<GUID> ids;

    void add(const std::string& name, bool clipping, bool hide = false, bool invert = false,
             std::optional<BlendMode> blend = std::nullopt) {
        // A BoxLayer is used when the case needs a blend mode. The plain layer has none of its
        // own, so groups built on it show the default.
        std::shared_ptr<BaseLayer> l;
        if (blend) {
            auto box = std::make_shared<BoxLayer>(GUID(name), LayerType::pixel, Rect(0, 0, 1, 1));
            box->blendMode = *blend;
            l = box;
        } else {
            l = std::make_shared<test::PlainBoxLayer>(GUID(name), Rect(0, 0, 1, 1));
        }
        l->maskingData.clipping = clipping;
        l->maskingData.hideMask = hide;
        l->maskingData.invertMask = invert;
        // The name is also the text of the id, which the lookup in run relies on. Adding a name
        // twice would replace the layer but leave two ids in the walk.
        layers[name] = l;
        ids.push_back(GUID(name));
    }
    void missing(const std::string& name) { ids.push_back(GUID(name)); }

    // "B" for a drawn layer, "G(...)" for a group, "D" / "d" (hidden) and "i" (inverted) for
    // the defining node, "M", "E".
    std::string run(RenderQueue& queue, std::map<std::string, int>* resolves = nullptr) {
        // This form of renderMasked takes a lookup and a drawing function in place of a render
        // context, so the grouping is tested without a scene or effects.
        LayerRenderUtils::renderMasked(
            ids,
            [&](const GUID& id) -> std::shared_ptr<BaseLayer> {
                // Counted before the search, so ids that resolve to nothing are counted as well.
                if (resolves) ++(*resolves)[id.text()];
                auto it = layers.find(id.text());
                return it == layers.end() ? nullptr : it->second;
            },
            queue,
            [](const BaseLayer& layer, RenderQueue& q) {
                q.push(test::NamedNode(layer.id().text()));
            });
        return describe(queue.nodes);
    }
    static std::string describe(const std::vector<AnyRenderNode>& nodes) {
        std::string out;
        for (const AnyRenderNode& n : nodes) {
            if (!out.empty()) out += " ";
            switch (n.type()) {
                // Descends into the children, so a group inside a group would show up as nested
                // brackets.
                case T::compositeGroup: out += "G(" + describe(n.as<CompositeGroupNode>().children) + ")"; break;
                case T::beginDefiningMask: {
                    const auto& d = n.as<BeginDefiningMaskNode>();
                    out += d.showMask ? "D" : "d";
                    if (d.inverted) out += "i";
                    break;
                }
                case T::beginMasking: out += "M"; break;
                case T::endMasking: out += "E"; break;
                // What remains must be a NamedNode, since the drawing function in run pushes
                // nothing else.
                default: out += n.as<test::NamedNode>().name;
            }
        }
        return out;
    }
};

// A base directly followed by clipping layers becomes one group: the mask is defined by drawing
// the base, masking begins, the clipping layers follow and masking ends. Other layers are drawn on
// their own, outside a group.
TEST(MaskedRendering, Runs) {
    struct Case {
        const char* label;
        std::function<void(MaskWalk&)> build;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"empty", [](MaskWalk&) {}, ""},
        {"a single base", [](MaskWalk& w) { w.add("B", false); }, "B"},
        {"base and last clipping layer",
         [](MaskWalk& w) {
             w.add("B", false);
             w.add("C1", true);
         },
         "G(D B M C1 E)"},
        {"a run then a plain layer",
         [](MaskWalk& w) {
             w.add("B", false);
             w.add("C1", true);
             w.add("C2", true);
             // The D behind the bracket in the expected text is this layer's name, not the start
             // of a mask. It ends the run and, with nothing clipped to it, opens no group.
             w.add("D", false);
         },
         "G(D B M C1 C2 E) D"},
        {"hidden and inverted mask",
         [](MaskWalk& w) {
             // The two flags are hide and invert: the small d and the i in the expected text. The
             // base is still drawn in its place, as it defines the mask.
             w.add("B", false, true, true);
             w.add("C", true);
         },
         "G(di B M C E)"},
        {"a clipping layer without base, then a run",
         [](MaskWalk& w) {
             // No base comes before C0, so there is nothing to clip it to. It is drawn plainly and
             // stays outside the group that follows.
             w.add("C0", true);
             w.add("B", false);
             w.add("C1", true);
         },
         "C0 G(D B M C1 E)"},
        {"an unresolved id ends the run",
         [](MaskWalk& w) {
             w.add("B", false);
             w.add("C1", true);
             // X draws nothing but still closes the run, so C2 loses its base and is drawn
             // unclipped. If X were merely skipped, the result would be G(D B M C1 C2 E).
             w.missing("X");
             w.add("C2", true);
         },
         "G(D B M C1 E) C2"},
        {"a base right before an unresolved id opens no run",
         [](MaskWalk& w) {
             w.add("B", false);
             // A run opens when the very next id is a clipping layer. X stands in between, so B
             // and C are both drawn plainly.
             w.missing("X");
             w.add("C", true);
         },
         "B C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MaskWalk walk;
        c.build(walk);
        RenderQueue queue;
        EXPECT_EQ(walk.run(queue), c.expected);
    }
}

// A group is blended as a whole and so takes over its base's blend mode, with passthrough turned
// into normal. The group's opacity stays 1.
TEST(MaskedRendering, GroupsTakeTheBasesBlendModeAndFreshIds) {
    MaskWalk walk;
    walk.add("B1", false, false, false, BlendMode::passthrough);
    walk.add("C1", true);
    walk.add("B2", false, false, false, BlendMode::multiply);
    walk.add("C2", true);
    std::map<std::string, int> resolves;
    RenderQueue queue;
    queue.audioBuffer = nullptr;
    // B2 ends the first run and opens the second: the layer that closes a group is itself looked
    // at as a new base.
    EXPECT_EQ(walk.run(queue, &resolves), "G(D B1 M C1 E) G(D B2 M C2 E)");
    const auto& first = queue.nodes[0].as<CompositeGroupNode>();
    const auto& second = queue.nodes[1].as<CompositeGroupNode>();
    EXPECT_EQ(first.blendMode, BlendMode::normal);
    EXPECT_EQ(second.blendMode, BlendMode::multiply);
    // Ids grow in the order the groups are recorded, which keeps two groups of one queue apart.
    EXPECT_GT(second.id, first.id);
    EXPECT_EQ(first.opacity, 1);
    EXPECT_TRUE(first.optimizable);
    EXPECT_FALSE(first.selectionIdRendering);
    for (const auto& [id, n] : resolves) EXPECT_EQ(n, 1) << id;  // each id resolved once
}

// Seeded lists of base, clipping and unresolved ids: every layer is drawn once and in order,
// groups never nest, and each group is D, its base, M, its clipping layers, E.
TEST(MaskedRendering, GroupsNestProperly) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> pick(0, 9), length(0, 12);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        MaskWalk walk;
        std::vector<std::string> drawnOrder;
        // The length may be 0, so empty lists are among the rounds.
        const int n = length(rng);
        for (int i = 0; i < n; ++i) {
            // 0 makes an unresolved id, 1 to 4 a base and 5 to 9 a clipping layer. With half of
            // them clipping, longer runs and clipping layers without a base both come up often.
            const int p = pick(rng);
            const std::string name = "L" + std::to_string(i);
            if (p == 0) {
                walk.missing(name);
                continue;
            }
            walk.add(name, p >= 5);
            // Unresolved ids are left out, as nothing may be drawn for them.
            drawnOrder.push_back(name);
        }
        RenderQueue queue;
        walk.run(queue);
        std::vector<std::string> drawn;
        for (const AnyRenderNode& node : queue.nodes) {
            if (node.type() != T::compositeGroup) {
                // Mask nodes belong inside a group. The test stops here because the cast below
                // expects a NamedNode.
                ASSERT_NE(node.type(), T::beginDefiningMask);
                drawn.push_back(node.as<test::NamedNode>().name);
                continue;
            }
            const auto& children = node.as<CompositeGroupNode>().children;
            // The smallest group has five nodes: D, its base, M, one clipping layer and E. The
            // fixed indices below need at least that many.
            ASSERT_GE(children.size(), 5u);
            EXPECT_EQ(children.front().type(), T::beginDefiningMask);
            EXPECT_EQ(children[2].type(), T::beginMasking);
            EXPECT_EQ(children.back().type(), T::endMasking);
            const std::string base = children[1].as<test::NamedNode>().name;
            EXPECT_FALSE(walk.layers[base]->maskingData.clipping);
            drawn.push_back(base);
            // Visits the clipping layers, from index 3 up to the node before the closing E. In the
            // smallest group that is index 3 alone.
            for (size_t k = 3; k + 1 < children.size(); ++k) {
                ASSERT_NE(children[k].type(), T::compositeGroup);
                const std::string clipped = children[k].as<test::NamedNode>().name;
                EXPECT_TRUE(walk.layers[clipped]->maskingData.clipping);
                drawn.push_back(clipped);
            }
        }
        // Compares content and order at once: a layer dropped, drawn twice or moved makes the two
        // lists differ.
        EXPECT_EQ(drawn, drawnOrder);
    }
}

// Both ways into masking must build the same single group: through the render context, where
// layers draw themselves, and through the clip's layer storage with a drawing function. The absent
// id at the end adds no node in either.
TEST(MaskedRendering, ThroughTheContextAndStorage) {
    RenderingScene scene;
    auto base = scene.add<BoxLayer>("B", LayerType::pixel, Rect(0, 0, 4, 4));
    auto clipped = scene.add<BoxLayer>("C", LayerType::pixel, Rect(0, 0, 4, 4));
    clipped->maskingData.clipping = true;
    const std::vector<GUID> ids{base->id(), clipped->id(), g("absent")};
    RenderQueue queue;
    LayerRenderUtils::renderMasked(ids, scene.context, nullptr, queue);
    ASSERT_EQ(nodeTypes(queue), (std::vector<T>{T::compositeGroup}));
    EXPECT_EQ(base->drawnWith.size(), 1u);
    EXPECT_EQ(clipped->drawnWith.size(), 1u);
    int drawn = 0;
    RenderQueue viaStorage;
    LayerRenderUtils::renderForMergeDown(ids, scene.clip->layers, viaStorage,
                                         [&drawn](const BaseLayer&, RenderQueue&) { ++drawn; });
    // The function given replaces the layers' own drawing. It is called for the base and the
    // clipping layer and not for the absent id.
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(nodeTypes(viaStorage), (std::vector<T>{T::compositeGroup}));
}

// Calls the pixelate pass by itself, first with cells that change nothing, then with a real one,
// which must record a single segment into a new texture.
TEST(EffectRenderPasses, Pixelate) {
    RenderDataSet set(g("clip"), 1, false, std::nullopt, true);
    PixelateEffect pixelate(g("px"));
    pixelate.pivot = {0.25f, 0.75f};
    // The input is bgra8 while the context asks for rgba16, so the output's format shows which of
    // the two was followed.
    auto input = std::make_shared<SizedFutureTextureHandle>(Int2{200, 100}, TexturePixelFormat::bgra8);
    EffectRenderContext context;
    context.renderData = &set;
    context.rasterizationScale = 2;
    context.pixelFormat = TexturePixelFormat::rgba16;
    for (int64_t cell : {0, 1, -3}) {
        SCOPED_TRACE(cell);
        set.withRenderData<PixelateEffect::RenderData>(pixelate.id(), [cell](auto& d) { d.cellSize = cell; });
        RenderQueue queue;
        // Cells of 1, 0 or less leave the picture as it is. The same handle comes back and nothing
        // is recorded, so no second texture comes into being.
        EXPECT_EQ(pixelate.render(input, queue, context), input);
        EXPECT_TRUE(queue.nodes.empty());
    }
    set.withRenderData<PixelateEffect::RenderData>(pixelate.id(), [](auto& d) { d.cellSize = 2; });
    RenderQueue queue;
    const auto output = pixelate.render(input, queue, context);
    ASSERT_NE(output, input);
    EXPECT_NE(output->id(), input->id());
    EXPECT_EQ(output->size(), (Int2{200, 100}));
    EXPECT_EQ(output->pixelFormat(), TexturePixelFormat::rgba16);
    ASSERT_EQ(nodeTypes(queue), (std::vector<T>{T::beginDisplaySegment, T::pixelate, T::endDisplaySegment}));
    const auto& begin = queue.nodes[0].as<BeginDisplaySegmentNode>();
    EXPECT_EQ(begin.targetSize, (Int2{200, 100}));
    EXPECT_EQ(begin.pixelFormat, TexturePixelFormat::rgba16);
    EXPECT_EQ(begin.futureTargetTexture, output);
    EXPECT_TRUE(begin.futureTargetNeedsInitialization);
    // A new texture has no content worth keeping, so the pass begins by clearing it.
    EXPECT_EQ(begin.target->targetLoadAction(), gpu::LoadAction::clear);
    const auto& node = queue.nodes[1].as<PixelateNode>();
    EXPECT_EQ(node.cellSize, 2.0f);
    EXPECT_EQ(node.pivot, (Float2{0.25f, 0.75f}));
    // 200 × 100 pixels at raster scale 2 are 100 × 50 layer units. The cell stays 2 because it is
    // in those units as well.
    EXPECT_EQ(node.width, 100);
    EXPECT_EQ(node.height, 50);
    EXPECT_EQ(node.texture.unsizedFutureTextureHandle()->get(), input.get());
}

// The adjustments pass writes into the texture it was given: it saves the current target, binds
// the input as target, draws and puts the saved target back. No new texture is made, and the input
// handle is returned.
TEST(EffectRenderPasses, AdjustmentsWorkInPlace) {
    RenderDataSet set(g("clip"), 1, false, std::nullopt, true);
    AdjustmentsEffect adjustments(g("adj"));
    set.withRenderData<AdjustmentsEffect::RenderData>(adjustments.id(), [](auto& d) {
        // Four different values, one of them negative, so swapped fields or a lost sign show up.
        d.hue = 0.1f;
        d.saturation = -0.2f;
        d.brightness = 0.3f;
        d.contrast = 0.4f;
    });
    auto input = std::make_shared<SizedFutureTextureHandle>(Int2{8, 8}, TexturePixelFormat::bgra8);
    EffectRenderContext context;
    context.renderData = &set;
    RenderQueue queue;
    EXPECT_EQ(adjustments.render(input, queue, context), input);
    ASSERT_EQ(nodeTypes(queue),
              (std::vector<T>{T::getRenderTarget, T::setRenderTarget, T::adjustments, T::setRenderTarget}));
    const auto& saved = queue.nodes[0].as<GetRenderTargetNode>();
    const auto& bind = queue.nodes[1].as<SetRenderTargetNode>();
    // The pixels already in the input are what gets adjusted. Clearing here would wipe them out.
    EXPECT_EQ(bind.loadAction, gpu::LoadAction::load);
    EXPECT_EQ(bind.target->texture.get(), input.get());
    // No scissor rectangle, so the pass is not confined to a part of the texture.
    EXPECT_FALSE(bind.scissorRect());
    const auto& node = queue.nodes[2].as<AdjustmentsNode>();
    EXPECT_EQ((std::vector<float>{node.hue, node.saturation, node.brightness, node.contrast}),
              (std::vector<float>{0.1f, -0.2f, 0.3f, 0.4f}));
    const auto& restore = queue.nodes[3].as<SetRenderTargetNode>();
    // The restore refers to the handle of the first node, so the target to return to need not be
    // known while the nodes are recorded.
    EXPECT_EQ(restore.target, saved.handle);
    // Loading keeps what had been drawn into the caller's target before this pass interrupted it.
    EXPECT_EQ(restore.loadAction, gpu::LoadAction::load);
    EXPECT_FALSE(restore.compositeGroupId);
}

}  // namespace
}  // namespace pemlark::layer_rendering_test
