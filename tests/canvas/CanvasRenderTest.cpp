/*
 * Runs a canvas of 128 × 96 pixels frame by frame and checks what it redraws, how it refines edges
 * and what reaches the screen. The delegate supplies discs at its worldPoints and records frames,
 * render passes, blits and view matrices. A test marks a region, lets display updates run or
 * renders at once, and then compares the region still dirty, the refinement step and the pixels.
 * Most tests settle the canvas first, since leftover dirty regions would merge with the ones under
 * test. Pixels are read after the last command buffer has finished wherever a test waits for the
 * GPU itself.
 */
#include "engine/canvas/Canvas.hpp"
#include "engine/core/ExternalSettings.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/media/AudioBuffer.hpp"
#include "engine/media/AudioManager.hpp"
#include "engine/render/BlitNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/TargetNodes.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/Texture.hpp"
#include "tests/canvas/CanvasTestSupport.hpp"
#include "tests/testkit/LoggedLines.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {
namespace {

class CanvasFrames : public test::CanvasFixture {
protected:
    void SetUp() override {
        CanvasFixture::SetUp();
        // The setting is a static that outlives a test, so it is reset both here and in TearDown.
        // A test that turns it on cannot affect the next one.
        ExternalSettings::Quality::highQualityAAInEditor = false;
    }
    void TearDown() override {
        ExternalSettings::Quality::highQualityAAInEditor = false;
        CanvasFixture::TearDown();
    }
    // Draws what is dirty now and leaves nothing dirty (content without edges to refine).
    void settle() {
        // Edges are switched off for this one frame, because a frame with edges would mark its
        // region again for the next refinement step. The delegate's own value is restored
        // afterwards.
        const bool aa = delegate->needsAA;
        delegate->needsAA = false;
        canvas->tryRenderImmediately(nullptr);
        delegate->needsAA = aa;
        ASSERT_EQ(canvas->needsRefreshRect(), IntRect::zero);
    }
    // Display updates until the canvas stops drawing; the number of frames drawn.
    int runUntilIdle(int limit = 100) {
        // A refresh that leaves the delegate's frame count unchanged ends the loop and is not
        // counted. The limit keeps a canvas that never stops asking from hanging the test; the
        // result is then the limit itself.
        int frames = 0;
        for (int i = 0; i < limit; ++i) {
            const int before = delegate->frames;
            refresh();
            if (delegate->frames == before) break;
            ++frames;
        }
        return frames;
    }
};

TEST_F(CanvasFrames, DirtyRegionsGrowAsBoundingBoxesWithinTheCanvas) {
    settle();
    struct Case {
        std::vector<std::optional<IntRect>> requests;
        IntRect expected;
    };
    // In the first case the box around both requests runs from (10, 10) to (110, 110). The canvas
    // ends at y = 96, which leaves a size of 100 × 86. The last case has no rectangle, which
    // stands for the whole canvas.
    const Case cases[] = {
        {{IntRect(10, 10, 5, 5), IntRect(100, 100, 10, 10)}, IntRect(10, 10, 100, 86)},
        {{IntRect(10, 10, 5, 5), IntRect(40, 20, 10, 10)}, IntRect(10, 10, 40, 20)},
        {{IntRect(120, 90, 20, 20)}, IntRect(120, 90, 8, 6)},   // clipped to the 128 × 96 canvas
        {{IntRect(200, 200, 5, 5)}, IntRect::zero},              // outside, onto nothing
        {{IntRect(10, 10, 5, 5), IntRect(200, 200, 5, 5)}, IntRect(10, 10, 118, 86)},  // grows towards it
        {{IntRect(10, 10, 5, 5), std::nullopt}, IntRect(0, 0, 128, 96)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.expected.origin.x << ", " << c.expected.size.x);
        settle();
        const int frames = delegate->frames;
        // The second argument decides whether a display update is asked for. With false the region
        // is marked and waits, which is why the three refreshes below draw nothing.
        for (const auto& r : c.requests) canvas->setNeedsRender(r, false, false);
        EXPECT_EQ(canvas->needsRefreshRect(), c.expected);
        refresh(3);
        EXPECT_EQ(delegate->frames, frames) << "nothing is drawn without a request for the next update";
    }
    settle();
    const int before = delegate->frames;
    // The counterpart: the same kind of request with true is drawn by the next refresh.
    canvas->setNeedsRender(IntRect(10, 10, 100, 100), true, false);
    refresh();
    EXPECT_EQ(delegate->frames, before + 1);
}

TEST_F(CanvasFrames, WorldRectanglesMarkTheirCanvasBoundsOutward) {
    settle();
    // The rectangle spans x from 10.2 to 20.1 and y from 3.7 to 8. Rounding outward gives 10 to 21
    // and 3 to 8, hence 11 × 5 pixels. Rounding to the nearest pixel would cut off partly covered
    // ones.
    canvas->setNeedsRender(Rect(10.2f, 3.7f, 9.9f, 4.3f), false);
    EXPECT_EQ(canvas->needsRefreshRect(), IntRect(10, 3, 11, 5));
    settle();
    Transform t;
    t.scale = {2, 2};
    t.position = {5, 0};
    canvas->setWorldFlipToCanvas(t, false, 0);
    // Clears whatever the new transform marked, so the next check sees the world rectangle alone.
    settle();
    // Scaled by 2 and moved by 5 in x, the corner (1, 1) lands on (7, 2) and (3, 3) on (11, 6),
    // which gives a size of 4 × 4.
    canvas->setNeedsRender(Rect(1, 1, 2, 2), false);
    EXPECT_EQ(canvas->needsRefreshRect(), IntRect(7, 2, 4, 4));
    EXPECT_EQ(canvas->tssaContext().currentAAStep, 0) << "world rects restart the anti-aliasing";
    settle();
    // NaN has no pixel position. Marking too much costs a larger redraw, while marking nothing
    // would leave old content on the canvas.
    canvas->setNeedsRender(Rect(NAN, 0, 1, 1), false);
    EXPECT_EQ(canvas->needsRefreshRect(), IntRect(0, 0, 128, 96)) << "no canvas bounds: everything";
}

TEST_F(CanvasFrames, AntiAliasingStepsOverDisplayUpdates) {
    struct Case {
        bool highQuality;
        int firstFrameRenders;
        int64_t stepAfterFirst;
        RenderNodeType firstBlit;
        int laterFrames;
    };
    // Both ways add up to the same 17 samples: 1 + 16 with the quick first frame, 8 + 9 with the
    // high quality one. They differ in how many passes the first frame takes before something is
    // shown.
    const Case cases[] = {
        {false, 1, 1, RenderNodeType::fxaaBlit, 16},  // FXAA at once, then 16 refinements: 17 samples
        {true, 8, 8, RenderNodeType::blit, 9},        // 8 passes, ending at step 7 with a plain blit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.highQuality);
        settle();
        ExternalSettings::Quality::highQualityAAInEditor = c.highQuality;
        // Cleared after settle, which renders a frame of its own and would otherwise be counted.
        delegate->renders = 0;
        delegate->blits.clear();
        delegate->viewMats.clear();
        delegate->worldPoints = {{40, 30}};
        canvas->setNeedsRender(std::nullopt, true, true);
        refresh();
        EXPECT_EQ(delegate->renders, c.firstFrameRenders);
        EXPECT_EQ(canvas->tssaContext().currentAAStep, c.stepAfterFirst) << "advanced for the next update";
        ASSERT_EQ(delegate->blits.size(), 1u);
        EXPECT_EQ(delegate->blits[0], c.firstBlit);
        EXPECT_EQ(runUntilIdle(), c.laterFrames);
        EXPECT_EQ(delegate->renders, 17) << "every step of the high quality once";
        EXPECT_EQ(canvas->tssaContext().currentAAStep, Canvas::maxSteps(TSSAContext::AAQuality::high));
        for (size_t i = 1; i < delegate->blits.size(); ++i) EXPECT_EQ(delegate->blits[i], RenderNodeType::blit);
        // Each step samples through its own jitter.
        for (size_t i = 0; i < delegate->viewMats.size(); ++i) {
            // The index of a recorded pass is also its step, whether the pass was one of eight in
            // a single frame or had a frame to itself. A repeated or skipped step would shift the
            // matrices and fail here.
            const auto offset = TSSAContext::aaOffset(TSSAContext::AAQuality::high, int64_t(i));
            EXPECT_EQ(delegate->viewMats[i], offset * canvas->worldToCanvas()) << i;
        }
        EXPECT_EQ(canvas->needsRefreshRect(), IntRect::zero);
    }
}

TEST_F(CanvasFrames, ContentWithoutEdgesOrWithRefinementPausedIsDrawnOnce) {
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused);
        settle();
        // The two rounds block refinement for opposite reasons. The first has no edges but allows
        // refining; the second has edges but does not allow it.
        delegate->needsAA = paused;  // edges to refine, but the refinement is paused
        delegate->tssa = !paused;
        delegate->renders = 0;
        delegate->blits.clear();
        canvas->setNeedsRender(IntRect(0, 0, 10, 10), true, true);
        refresh();
        EXPECT_EQ(delegate->renders, 1);
        EXPECT_EQ(canvas->tssaContext().currentAAStep, 0) << "the step does not advance";
        EXPECT_EQ(runUntilIdle(), 0);
        EXPECT_EQ(delegate->blits.size(), 1u);
        // The plain blit is required for content without edges. For the paused round the test
        // leaves the kind of blit open.
        if (!paused) {
            EXPECT_EQ(delegate->blits[0], RenderNodeType::blit);
        }
    }
}

TEST_F(CanvasFrames, RefinedImageIsTheMeanOfItsJitteredPasses) {
    // Sixteen bits per channel keep the rounding of the running mean well below the tolerance of
    // 1/255 checked at the end.
    canvas->setPixelFormat(TexturePixelFormat::rgba16);
    canvas->setClearColor(RGBAColor(RGBColor(0, 0, 0), 1));
    // Fractional centres and a rotation keep the discs' edges off the pixel grid, so the jittered
    // passes really differ along them.
    delegate->worldPoints = {{40.4f, 33.7f}, {90.1f, 60.6f}};
    delegate->radius = 10.3f;
    Transform t;
    t.rotation = 0.3f;
    t.position = {12, -7};
    canvas->setWorldFlipToCanvas(t, false, 0);
    // There is no settle in this test: the pass it renders would be counted too, and the total
    // must be exactly the 17 refinement passes.
    refresh();
    runUntilIdle();
    ASSERT_EQ(delegate->renders, 17);
    const auto refined = test::rgbaPixels(*canvas->renderTarget().texture);

    // Each pass alone, into a target of the same kind.
    std::vector<std::array<double, 4>> mean(refined.size(), {0, 0, 0, 0});
    // A texture of its own, so the single passes do not overwrite the canvas target. It is
    // captured here and has to be released after the loop.
    const auto texture =
        getAndCaptureTexture(*engine->resourceManager(), TextureDescriptor::create({128, 96}, TexturePixelFormat::rgba16));
    for (int64_t step = 0; step < 17; ++step) {
        std::vector<PerCircleData> circles;
        for (const Float2 p : delegate->worldPoints) {
            PerCircleData c;
            c.position = {p.x, p.y};
            c.radius = delegate->radius;
            circles.push_back(c);
        }
        // The jitter is applied after the world transform, so it shifts the picture in canvas
        // space and not along the rotated world axes.
        const AffineTransform view = TSSAContext::aaOffset(TSSAContext::AAQuality::high, step) * canvas->worldToCanvas();
        RenderQueue queue;
        // Clearing comes first in the queue, because the target is loaded with the previous step's
        // picture still in it.
        queue.push({ClearColorNode(RGBAColor(RGBColor(0, 0, 0), 1)),
                    CircleNode(canvas->projectionMat() * view, std::move(circles), delegate->color)});
        engine->renderer()->render(queue.graph(), RenderTarget(texture, gpu::LoadAction::load), RenderMode::editing, false);
        // The pixels are read right after this, so the GPU must have finished the pass.
        engine->renderer()->waitForLastCommandBuffer();
        const auto pass = test::rgbaPixels(*texture);
        // Each pass counts with the same weight of 1/17, so the refined image must not favour
        // early or late steps.
        for (size_t i = 0; i < pass.size(); ++i)
            for (size_t ch = 0; ch < 4; ++ch) mean[i][ch] += pass[i][ch] / 17.0;
    }
    engine->resourceManager()->release(*texture);
    int partial = 0;
    double worst = 0;
    for (size_t i = 0; i < refined.size(); ++i) {
        // The comparison covers the three colour channels and leaves out alpha.
        for (size_t ch = 0; ch < 3; ++ch) worst = std::max(worst, std::abs(refined[i][ch] - mean[i][ch]));
        // Counts pixels that are neither background nor fully covered. Agreement with the mean
        // alone would also hold if the passes were all the same hard-edged picture.
        if (mean[i][0] > 0.05 && mean[i][0] < 0.95) ++partial;
    }
    EXPECT_LE(worst, 1.0 / 255);
    EXPECT_GT(partial, 20) << "the edges are soft";
}

// While an edit is open (a stroke), a frame draws only what changed: the regions waiting for
// their next refinement step wait too, and are drawn with the first change after the edit.
TEST_F(CanvasFrames, RefinementWaitsWhileAnEditIsOpenAndIsDrawnWithTheFirstChangeAfter) {
    settle();
    const IntRect whole(0, 0, 128, 96), mark(0, 0, 8, 8);
    // Rows are 128 pixels wide and the channels are in BGRA order, so index 2 is red. A pixel
    // inside a disc reads 255 and one outside reads 20.
    const auto red = [&](int x, int y) { return test::bgraPixels(*canvas->renderTarget().texture)[size_t(y * 128 + x)][2]; };
    delegate->worldPoints = {{40, 30}};
    canvas->setNeedsRender(std::nullopt, true, true);
    refresh();
    ASSERT_EQ(canvas->needsRefreshRect(), whole) << "the next refinement step asked";
    ASSERT_EQ(red(40, 30), 255);

    delegate->tssa = false;  // an edit opens
    // The disc moves, but just the corner of 8 × 8 pixels is marked as changed. The two sample
    // points lie outside that corner, so they show whether more than the mark was redrawn.
    delegate->worldPoints = {{90, 60}};
    canvas->setNeedsRender(mark, true, true);
    refresh();
    EXPECT_EQ(red(40, 30), 255) << "only the change was drawn";
    // The new place still shows the background, since it lies in the region that waits.
    EXPECT_EQ(red(90, 60), 20);
    EXPECT_EQ(canvas->needsRefreshRect(), whole) << "the refinement still waits";
    const int frames = delegate->renders;
    refresh(3);
    EXPECT_EQ(delegate->renders, frames) << "nothing drawn for it while the edit is open";

    delegate->tssa = true;  // the edit ends with a change
    // The same small mark as before, yet the old disc now vanishes and the new one appears,
    // because the waiting region joins this frame.
    canvas->setNeedsRender(mark, true, true);
    refresh();
    EXPECT_EQ(red(40, 30), 20) << "the waiting regions drawn with it";
    EXPECT_EQ(red(90, 60), 255);
    runUntilIdle();
    EXPECT_EQ(canvas->needsRefreshRect(), IntRect::zero);
    EXPECT_EQ(canvas->tssaContext().currentAAStep, Canvas::maxSteps(TSSAContext::AAQuality::high)) << "refined to the end";
}

// The other way an edit can end: no change follows, so no frame comes along to carry the waiting
// region, and something has to ask for one.
TEST_F(CanvasFrames, RefinementHeldByAnEditThatChangedNothingResumesWhenItEnds) {
    settle();
    const IntRect whole(0, 0, 128, 96), mark(0, 0, 8, 8);
    canvas->setNeedsRender(std::nullopt, true, true);
    refresh();
    delegate->tssa = false;  // an edit opens, and draws one change
    canvas->setNeedsRender(mark, true, true);
    refresh();
    ASSERT_EQ(canvas->needsRefreshRect(), whole) << "the refinement waits";

    delegate->tssa = true;  // the edit ends with no change of its own
    runUntilIdle();
    EXPECT_EQ(canvas->needsRefreshRect(), whole) << "nothing asks for a frame by itself";
    // Whoever ends an edit has to call this; the runUntilIdle before it shows that allowing
    // refinement again does not start a frame.
    canvas->resumeRefinement();
    runUntilIdle();
    EXPECT_EQ(canvas->needsRefreshRect(), IntRect::zero);
    EXPECT_EQ(canvas->tssaContext().currentAAStep, Canvas::maxSteps(TSSAContext::AAQuality::high)) << "refined to the end";
}

TEST_F(CanvasFrames, FramesInFlightAreSkippedAndRemarked) {
    settle();
    CanvasEngine::IS_TESTING = false;  // frames run on the rendering queue; completions queue on main
    delegate->needsAA = false;
    // The first two regions are handed to their frames and leave the dirty rectangle. The third
    // try is refused, so its region (20, 0, 5, 5) is the one left over.
    for (int i = 0; i < 3; ++i) {
        canvas->setNeedsRender(IntRect(i * 10, 0, 5, 5), false, false);
        canvas->tryRenderImmediately(nullptr);
    }
    EXPECT_EQ(delegate->frames, 3) << "two frames in flight: the third is skipped";
    EXPECT_EQ(canvas->inFlightRendersCount(), 2);
    EXPECT_EQ(canvas->needsRefreshRect(), IntRect(20, 0, 5, 5)) << "and its region kept";
    // The order of these three waits matters. The rendering queue must have submitted its frames
    // before the GPU can be waited for, and the completions that lower the in-flight count run
    // when the main queue is drained.
    Threads::sync(Threads::rendering(), [] {});
    engine->renderer()->waitForLastCommandBuffer();
    dispatch::drainMainQueue();
    EXPECT_EQ(canvas->inFlightRendersCount(), 0);
    // A finished frame must hand its drawable's texture wrapper back, or the pool would grow with
    // each frame.
    EXPECT_EQ(canvas->drawableTexturePool().inUseTextures.size(), 0u);
    EXPECT_LE(canvas->drawableTexturePool().pooledTextures.size(), 2u) << "wrappers are reused";

    // After a frame over half the memory limit, one frame in flight already blocks.
    const int64_t limit = engine->resourceManager()->memoryLimitInBytes();
    // Half of a limit of two bytes is one byte, so any frame is over it. The frame that follows
    // draws the region kept from the skipped one.
    engine->resourceManager()->setMemoryLimitInBytes(2);
    canvas->tryRenderImmediately(nullptr);
    Threads::sync(Threads::rendering(), [] {});
    engine->renderer()->waitForLastCommandBuffer();
    dispatch::drainMainQueue();
    EXPECT_TRUE(canvas->lastRenderExceededMemoryLimit());
    const int frames = delegate->frames;
    canvas->setNeedsRender(IntRect(0, 0, 5, 5), false, false);
    // Two tries in a row, with nothing drained in between: the first is drawn and the second is
    // blocked by it. With normal memory use both could have been in flight.
    canvas->tryRenderImmediately(nullptr);
    canvas->tryRenderImmediately(nullptr);
    EXPECT_EQ(delegate->frames, frames + 1);
    Threads::sync(Threads::rendering(), [] {});
    engine->renderer()->waitForLastCommandBuffer();
    dispatch::drainMainQueue();
    engine->resourceManager()->setMemoryLimitInBytes(limit);
    // The flag is a static, so it has to go back to true for the tests that follow.
    CanvasEngine::IS_TESTING = true;
}

TEST_F(CanvasFrames, TheScreenShowsTheWholeTargetAfterEverySmallRedraw) {
    // The drawables take turns and each frame blits into one only what changed since it last
    // showed the target; what is presented must be the whole target blitted the frame's way.
    settle();
    // Takes the full redraw that the screen is compared with. The screen itself is built up from
    // partial blits.
    const auto reference =
        getAndCaptureTexture(*engine->resourceManager(), TextureDescriptor::create({128, 96}, TexturePixelFormat::bgra8));
    bool overlay = false;
    // Drawn both over the canvas's blit and over the reference, with the same matrices, so an
    // overlay does not count as a difference. When it goes away, the place it covered has to be
    // blitted again.
    const auto overlayNode = [&] {
        PerCircleData circle;
        circle.position = {100, 20};
        circle.radius = 30;
        return CircleNode(canvas->projectionMat() * canvas->viewMat(), {circle}, RGBAColor(RGBColor(0, 0, 1), 0.5f));
    };
    delegate->onOverlays = [&](RenderQueue& queue) {
        if (overlay) queue.push(overlayNode());
    };
    // A fixed seed gives the same sequence of frames in each run, so a failure at a traced frame
    // number can be repeated.
    uint32_t seed = 7;
    const auto next = [&](uint32_t n) {
        // Unsigned arithmetic wraps by definition. The low bits of such a generator repeat
        // quickly, so they are shifted out before the remainder is taken.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int frame = 0; frame < 60; ++frame) {
        SCOPED_TRACE(frame);
        delegate->needsAA = next(2) == 0;    // edges: FXAA at once, then refined over frames
        overlay = next(9) == 0;
        if (next(3) != 0) {                  // else a frame that only goes on refining, or redraws nothing
            const Float2 p{float(next(128)), float(next(96))};
            delegate->worldPoints.push_back(p);
            // One unit more than the radius, so the soft rim of the disc lies inside the marked
            // rectangle as well.
            const float r = delegate->radius + 1;
            canvas->setNeedsRender(Rect(p.x - r, p.y - r, 2 * r, 2 * r), false);
        }
        // Called even when this round marked nothing, so frames that just refine or have nothing
        // to draw are covered too.
        canvas->tryRenderImmediately(nullptr);
        engine->renderer()->waitForLastCommandBuffer();
        ASSERT_FALSE(delegate->blits.empty());
        RenderQueue queue;
        const TextureHandle target = canvas->renderTarget().texture->handle();
        // The reference must go through the same kind of blit as the frame, since FXAA changes
        // pixels along the edges and a plain copy would not match.
        if (delegate->blits.back() == RenderNodeType::fxaaBlit) {
            queue.push(FXAABlitNode(target));
        } else {
            queue.push(BlitNode(target));  // a frame that redrew nothing blits nothing, as the last plain one
        }
        if (overlay) queue.push(overlayNode());
        engine->renderer()->render(queue.graph(), RenderTarget(reference, gpu::LoadAction::dontCare), RenderMode::editing,
                                   false);
        engine->renderer()->waitForLastCommandBuffer();
        const std::vector<std::array<uint8_t, 4>> expected = test::bgraPixels(*reference);
        const image::Image shown = view->presentedImage();
        ASSERT_EQ(shown.pixels.size(), expected.size() * 4);
        int64_t differing = 0;
        // Compares each byte of each pixel and asks for no difference at all. One stale pixel left
        // in a drawable from an earlier turn is enough to fail.
        for (size_t i = 0; i < expected.size(); ++i)
            for (size_t c = 0; c < 4; ++c) differing += uint8_t(shown.pixels[i * 4 + c]) != expected[i][c];
        ASSERT_EQ(differing, 0);
    }
    // Makes sure the random sequence really drew content, since a run of empty frames would match
    // trivially.
    EXPECT_GT(delegate->worldPoints.size(), 20u);
    engine->resourceManager()->release(*reference);
}

// A view whose drawables come in a format other than its own.
class OddDrawableView final : public ui::MetalView {
public:
    using MetalView::MetalView;
    // A drawable that notes whether it was presented, which the test could not see from the
    // outside otherwise.
    struct Odd final : ui::Drawable {
        std::shared_ptr<gpu::Texture> t;
        bool presented = false;
        const std::shared_ptr<gpu::Texture>& texture() const override { return t; }
        void present() override { presented = true; }
    };
    std::shared_ptr<Odd> odd;
    std::shared_ptr<ui::Drawable> currentDrawable() override {
        // Made on first use and then handed out again, so the test can inspect the same drawable
        // that the canvas received.
        if (!odd) {
            odd = std::make_shared<Odd>();
            odd->t = device()->makeTexture(gpu::TextureDescriptor::texture2D(gpu::PixelFormat::rgba8Unorm, 4, 4, false));
        }
        return odd;
    }
};

TEST_F(CanvasFrames, ADrawableOfAnotherFormatIsNotPresentedButTheTargetIsDrawn) {
    // Lets go of the fixture's canvas before another one is built on the odd view. The delegate
    // has to be pointed at the new canvas and attached to it again.
    canvas.reset();
    auto oddView = std::make_shared<OddDrawableView>(view->frame(), GraphicsDevice::shared().device().value());
    window->addSubview(oddView);
    canvas = Canvas::make(oddView, engine, {});
    delegate->canvas = canvas;
    canvas->setDelegate(delegate);
    delegate->needsAA = false;
    delegate->worldPoints = {{64, 48}};
    canvas->setNeedsRender(std::nullopt, false, true);
    const test::LoggedLines log;
    canvas->tryRenderImmediately(nullptr);
    const std::string out = log.text();
    EXPECT_NE(out.find("Could not retrieve current drawable from view. Skipping blit into screen."), std::string::npos);
    EXPECT_FALSE(oddView->odd->presented);
    EXPECT_EQ(delegate->overlays, 0) << "no blit, no overlays";
    // The failure is limited to the screen: the target already holds the frame, with the disc
    // centred on (64, 48).
    const auto pixels = test::bgraPixels(*canvas->renderTarget().texture);
    EXPECT_EQ(pixels[48 * 128 + 64][2], 255) << "the disc is in the render target";
    // The canvas keeps the whole region dirty, so a later update with a usable drawable can still
    // bring the picture to the screen.
    EXPECT_EQ(canvas->needsRefreshRect(), IntRect(0, 0, 128, 96)) << "marked again for the next update";
}

TEST_F(CanvasFrames, AudioOfAFrameIsPreparedCommittedAndKeptOverSkippedFrames) {
    const auto& audio = AudioManager::shared();
    // The audio manager is shared beyond this test, so buffers committed earlier are removed
    // before the count is checked.
    audio->atomic([&] { audio->removeAllCommittedBuffers(); });
    settle();
    std::shared_ptr<AudioBuffer> seen;
    // Plays the part of content that fills the buffer: it sets the start time and the number of
    // valid frames while the frame is being rendered. It also keeps the buffer, so the committed
    // one can be compared with it.
    delegate->onRender = [&](RenderQueue& queue) {
        seen = queue.audioBuffer;
        if (seen) {
            seen->setStartTime(4800);
            seen->setValidFrameCount(100);
        }
    };
    // Skipped while the window size settles: the request waits.
    engine->lastResize = Date::now();
    canvas->setNeedsAudio(0.05);
    // Requests do not add up and a shorter one does not replace a longer one: 0.05 and then 0.02
    // leave 0.05.
    canvas->setNeedsAudio(0.02);
    EXPECT_DOUBLE_EQ(canvas->needsAudioDuration(), 0.05);
    canvas->setNeedsRender(IntRect(0, 0, 4, 4), false, false);
    canvas->tryRenderImmediately(nullptr);
    EXPECT_EQ(seen, nullptr);
    EXPECT_DOUBLE_EQ(canvas->needsAudioDuration(), 0.05);
    EXPECT_EQ(canvas->needsRefreshRect(), IntRect(0, 0, 4, 4));

    // Puts the last resize far into the past, so the same request that was skipped above is now
    // drawn.
    engine->lastResize = Date{0};
    canvas->setNextAudioPlayCursor(96000);
    canvas->tryRenderImmediately(nullptr);
    ASSERT_NE(seen, nullptr) << "attached before the delegate renders";
    // At least the requested length; the buffer may be longer.
    EXPECT_GE(seen->duration(), 0.05);
    EXPECT_EQ(canvas->needsAudioDuration(), 0);
    // The cursor is handed over with one frame and then cleared, so later frames do not move
    // playback back to it.
    EXPECT_FALSE(canvas->nextAudioPlayCursor().has_value());
    audio->atomic([&] {
        EXPECT_EQ(audio->playCursor(), 96000);
        ASSERT_EQ(audio->committedBuffers().size(), 1u);
        EXPECT_EQ(audio->committedBuffers()[0], seen);
        // Leaves the shared manager empty and its cursor at zero for whatever runs next.
        audio->removeAllCommittedBuffers();
        audio->setPlayCursor(0);
    });
}

TEST_F(CanvasFrames, FlushRunsTheQueuedNodesIntoTheTarget) {
    settle();
    // Pushed straight into the canvas's queue without marking a region, so the green can reach the
    // target through flush alone.
    canvas->renderQueue().push(ClearColorNode(RGBAColor(RGBColor(0, 1, 0), 1)));
    canvas->flush();
    EXPECT_TRUE(canvas->renderQueue().nodes.empty());
    engine->renderer()->waitForLastCommandBuffer();
    const auto pixels = test::bgraPixels(*canvas->renderTarget().texture);
    // Index 1 is green and index 2 is red in BGRA order.
    EXPECT_EQ(pixels[0][1], 255);
    EXPECT_EQ(pixels[0][2], 0);
    EXPECT_EQ(canvas->needsRefreshRect(), IntRect::zero) << "flushing leaves the dirty region alone";
}

// A canvas that may show the background grid (the editor's) draws it behind its content when the
// preference is on, lines of the opaque clear colour a shade lighter every 32 pixels; with the
// preference off, or on a canvas that may not show it, the clear colour alone.
class GridCanvasFrames : public CanvasFrames {
protected:
    // Permits the grid, but does not turn it on: drawing it still depends on the preference, which
    // the test switches both ways.
    Canvas::Options options() const override { return {.lockViewTransform = false, .showGridIfRequested = true}; }
};

TEST_F(GridCanvasFrames, TheBackgroundGridShowsOverTheOpaqueClearColourOnlyWhenAskedFor) {
    // Chosen so that the clear colour reads back as 20 in an 8-bit channel.
    const float clear = 20.0f / 255;
    canvas->setClearColor(RGBAColor(RGBColor(clear, clear, clear), 1));
    Preferences::Appearance appearance = engine->preferences()->appearance();
    // Sets the preference, marks the whole canvas and reads the target back, so each call shows a
    // complete redraw under the new setting.
    const auto drawn = [&](bool grid) {
        appearance.backgroundGrid = grid;
        engine->preferences()->setAppearance(appearance);
        canvas->setNeedsRender(std::nullopt, false, true);
        canvas->tryRenderImmediately(nullptr);
        engine->renderer()->waitForLastCommandBuffer();
        return test::bgraPixels(*canvas->renderTarget().texture);
    };
    // The pixels come as one flat array, so the row length has to be in pixels, which is points
    // times scale.
    const int64_t width = int64_t(POINTS_W * SCALE);
    const auto at = [&](const auto& pixels, int64_t x, int64_t y) { return int(pixels[size_t(y * width + x)][1]); };
    const auto on = drawn(true);
    // The sample at (0, 5) lies on a vertical line and between the horizontal ones, and (5, 32)
    // the other way round, so each direction is tested on its own. A line must be more than 15
    // levels brighter than the background.
    EXPECT_GT(at(on, 0, 5), 20 + 15) << "a line down the first column";
    EXPECT_GT(at(on, 5, 32), 20 + 15) << "a line across the 32nd row";
    EXPECT_NEAR(at(on, 5, 5), 20, 1) << "the clear colour between the lines";
    const auto off = drawn(false);
    // The same two places as before: without the preference no trace of a line may remain there,
    // give or take one level of rounding.
    EXPECT_NEAR(at(off, 0, 5), 20, 1);
    EXPECT_NEAR(at(off, 5, 32), 20, 1);
}

}  // namespace
}  // namespace pemlark
