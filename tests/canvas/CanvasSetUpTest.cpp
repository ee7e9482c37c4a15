/*
 * Exercises a canvas on a headless 64 by 48 point window at scale 2, so its picture is 128 by 96
 * pixels. The shared fixture builds the window, view, canvas and delegate before each test, and
 * the tests then change one setting at a time and read back the view, the recognisers or the
 * delegate's frame count. Time moves only when refresh steps the manual clock, which fires the
 * render timers, whereas tryRenderImmediately draws without a step. Counts and logs carry over
 * within a test, so the order of its steps matters.
 */
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/IGizmo.hpp"
#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "platform/ui/window/Application.hpp"
#include "tests/canvas/CanvasTestSupport.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using ui::TouchPhase;

class CanvasSetUp : public test::CanvasFixture {};

TEST_F(CanvasSetUp, ConstructionWiresTheViewAndTheRecognisers) {
    EXPECT_EQ(view->delegate().get(), static_cast<ui::MetalViewDelegate*>(canvas.get()));
    EXPECT_TRUE(view->isPaused());
    EXPECT_FALSE(view->enableSetNeedsDisplay());
    EXPECT_EQ(view->colorPixelFormat(), gpu::PixelFormat::bgra8Unorm);
    EXPECT_EQ(view->accessibilityLabel(), "Canvas");
    EXPECT_EQ(canvas->size(), (Int2{128, 96}));
    EXPECT_EQ(canvas->needsRefreshRect(), IntRect(0, 0, 128, 96)) << "the first frame draws everything";

    const auto& pencil = canvas->pencilInputRecognizer();
    EXPECT_FALSE(pencil->isEnabled()) << "the drawing tools enable it";
    EXPECT_FALSE(pencil->cancelsTouchesInView());
    EXPECT_EQ(pencil->view(), view);
    const auto& pipette = canvas->pipetteRecognizer();
    EXPECT_DOUBLE_EQ(pipette->minimumPressDuration, 0.4);
    auto pipetteDelegate = std::dynamic_pointer_cast<UniversalGestureRecognizerDelegate>(pipette->delegate());
    ASSERT_NE(pipetteDelegate, nullptr);
    EXPECT_EQ(pipetteDelegate->options, UniversalGestureRecognizerDelegate::Options::ignoreSubviews |
                                            UniversalGestureRecognizerDelegate::Options::simultaneous);
    EXPECT_EQ(pipetteDelegate->rec.lock(), pipette);

    // The links between recognisers are weak in both directions: the pinch lists the two it
    // cancels, pipette first, and the pencil points back at the pinch. None of them keeps another
    // alive.
    const auto& pinch = canvas->pinchTransform();
    ASSERT_NE(pinch, nullptr);
    EXPECT_FALSE(pinch->rec()->continuousGestureHistoryContext.canGenerateHistoryEdits);
    ASSERT_EQ(pinch->recsToCancel.size(), 2u);
    EXPECT_EQ(pinch->recsToCancel[0].lock(), pipette);
    EXPECT_EQ(pinch->recsToCancel[1].lock(), pencil);
    EXPECT_EQ(pencil->pinchRecToCancel.lock(), pinch);

    // Input maps to world through the inverse of this transform: (30 - 10) / 2 = 10 and (8 - 4) /
    // 2 = 2.
    Transform t;
    t.position = {10, 4};
    t.scale = {2, 2};
    canvas->setWorldFlipToCanvas(t, false, 0);
    ASSERT_TRUE(pencil->getInputToWorld);
    EXPECT_EQ((pencil->getInputToWorld() * Float2{30, 8}), (Float2{10, 2}));
    // The fixture holds the strong pointer and its delegate only a weak one, so the reset must
    // destroy the canvas at once. A strong capture in the view or a recogniser callback would keep
    // this from expiring.
    const std::weak_ptr<Canvas> watch = canvas;
    canvas.reset();
    EXPECT_TRUE(watch.expired()) << "nothing of its own keeps the canvas";
    EXPECT_EQ(pencil->getInputToWorld(), AffineTransform::identity);
}

class LockedCanvas : public test::CanvasFixture {
protected:
    // SetUp calls this while making the canvas, so the flags are in force before the test body
    // starts. With them the canvas has no pinch controller.
    Canvas::Options options() const override { return {true, false}; }
};

TEST_F(LockedCanvas, NoPinchControllerAndPinchesDoNothing) {
    EXPECT_EQ(canvas->pinchTransform(), nullptr);
    EXPECT_TRUE(canvas->pencilInputRecognizer()->pinchRecToCancel.expired());
    const Transform before = canvas->worldFlipToCanvasTransform();
    // The fingers go from 20 to 40 points apart around the same centre, x = 30, so a working pinch
    // would change the scale and the comparison below would fail.
    ui::test::sendTouches(*window, 1, {{1, TouchPhase::began, {20, 20}}, {2, TouchPhase::began, {40, 20}}});
    ui::test::sendTouches(*window, 1.1, {{1, TouchPhase::moved, {10, 20}}, {2, TouchPhase::moved, {50, 20}}});
    ui::test::sendTouches(*window, 1.2, {{1, TouchPhase::ended, {10, 20}}, {2, TouchPhase::ended, {50, 20}}});
    EXPECT_EQ(canvas->worldFlipToCanvasTransform(), before);
}

TEST_F(CanvasSetUp, AnEmptyViewHasNoSizeUntilItsDrawableGetsOne) {
    // The fixture's canvas goes first, and its replacement is stored in the same member so that
    // TearDown releases it. The delegate's weak pointer must be set again too, since its render
    // returns early when it cannot lock a canvas.
    canvas.reset();
    auto empty = std::make_shared<ui::MetalView>(graphics::Rect{}, GraphicsDevice::shared().device().value());
    window->addSubview(empty);
    canvas = Canvas::make(empty, engine, {});
    delegate->canvas = canvas;
    canvas->setDelegate(delegate);
    EXPECT_EQ(canvas->size(), (Int2{0, 0}));
    EXPECT_EQ(canvas->needsRefreshRect(), IntRect::zero);
    EXPECT_EQ(canvas->renderSize(), IntRect::zero);
    canvas->tryRenderImmediately(nullptr);
    EXPECT_EQ(delegate->frames, 0) << "frames do nothing";

    empty->setAutoResizeDrawable(false);
    // Fractions are cut off, not rounded: 7.9 gives 7, while 0.4 would give 0 and is raised to 1.
    empty->setDrawableSize({0.4, 7.9});  // the empty bounds take the passed size, at least 1 × 1
    EXPECT_EQ(canvas->size(), (Int2{1, 7}));
    // No setNeedsRender comes before this; gaining a size is enough for the next refresh to draw.
    refresh();
    EXPECT_EQ(delegate->frames, 1);

    // A view with bounds takes its bounds whatever size the callback passes.
    canvas.reset();
    // The expected size is bounds times content scale: 390 × 3 = 1170 and 844 × 3 = 2532. The 10
    // by 10 passed below has no effect on it.
    auto phone = std::make_shared<ui::MetalView>(graphics::Rect{{0, 0}, {390, 844}}, GraphicsDevice::shared().device().value());
    phone->setContentScaleFactor(3);
    canvas = Canvas::make(phone, engine, {});
    phone->setAutoResizeDrawable(false);
    phone->setDrawableSize({10, 10});
    EXPECT_EQ(canvas->size(), (Int2{1170, 2532}));
    // Canvas pixels go back to points by dividing by the content scale, so x = 1170 lands on 390.
    EXPECT_EQ(canvas->canvasToScreen(), (AffineTransform{1.0f / 3, 0, 0, 1.0f / 3, 0, 0}));
    EXPECT_EQ(canvas->renderTarget().texture->descriptor().size, (Int2{1170, 2532}));
    canvas->setFixedSize(true);
    phone->setDrawableSize({20, 20});
    EXPECT_EQ(canvas->size(), (Int2{1170, 2532})) << "a fixed size ignores the drawable";
    // A fixed size still yields to an explicit setSize. The texture is checked with no frame in
    // between, so the targets must be replaced within the call.
    canvas->setSize({64, 32});
    EXPECT_EQ(canvas->renderTarget().texture->descriptor().size, (Int2{64, 32})) << "the targets are remade";
}

TEST_F(CanvasSetUp, PixelFormatsChooseTheViewsFormatAndRejectTheRest) {
    canvas->setPixelFormat(TexturePixelFormat::rgba16);
    EXPECT_EQ(view->colorPixelFormat(), gpu::PixelFormat::rgba16Float);
    EXPECT_EQ(view->colorSpace(), ui::LayerColorSpace::sRGB);
    canvas->setPixelFormat(TexturePixelFormat::bgra8);
    EXPECT_EQ(view->colorPixelFormat(), gpu::PixelFormat::bgra8Unorm);
    EXPECT_EQ(view->colorSpace(), ui::LayerColorSpace::none);
    // In this style the child process starts the test binary again and runs this test up to the
    // death statement, rather than carrying on from a fork, which is unreliable once other threads
    // exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The call runs in the child, so the abort leaves this process's canvas as it was. The text is
    // matched against what the child writes to stderr.
    EXPECT_DEATH(canvas->setPixelFormat(TexturePixelFormat::rg16Float), "Unsupported pixel format");
    EXPECT_DEATH(canvas->setPixelFormat(TexturePixelFormat::r16Float), "Unsupported pixel format");
}

// Both a subview and a gizmo, as addGizmo needs. All instances append to one string, "r" plus the
// name for a refresh and the bare name for a render, so the log shows the order across gizmos. The
// string must outlive them.
struct TestGizmo final : ui::View, IGizmo {
    std::string name;
    std::string* log;
    TestGizmo(std::string n, std::string* l) : name(std::move(n)), log(l) {}
    void refresh() override { *log += "r" + name; }
    void render(RenderQueue&) override { *log += name; }
};

TEST_F(CanvasSetUp, GizmoListOrderRefreshAndRendering) {
    std::string log;
    auto a = std::make_shared<TestGizmo>("a", &log);
    auto b = std::make_shared<TestGizmo>("b", &log);
    auto c = std::make_shared<TestGizmo>("c", &log);
    const auto order = [&] {
        std::string s;
        // The cast holds because only TestGizmo objects are ever added here.
        for (const auto& g : canvas->gizmos()) s += static_cast<TestGizmo*>(g.gizmo)->name;
        return s;
    };
    struct Step {
        std::shared_ptr<TestGizmo> gizmo;
        bool first;
        std::string expected;
    };
    // Each row starts from the list the previous one left, so rows cannot be reordered. Adding a
    // gizmo again moves it or leaves it, but never duplicates it.
    const Step steps[] = {
        {a, false, "a"}, {b, false, "ab"}, {c, true, "cab"},
        {b, false, "cab"},  // already last: unchanged
        {c, false, "bac"},  // already first: swapped with the last
    };
    for (const Step& s : steps) {
        canvas->addGizmo(s.gizmo, s.first);
        EXPECT_EQ(order(), s.expected);
        // Subview order is separate from list order: adding b again leaves the list at "cab" yet
        // still puts b's view at the back.
        EXPECT_EQ(view->subviews().front(), s.gizmo) << "behind the view's other subviews";
    }
    EXPECT_EQ(view->subviews().size(), 3u);

    delegate->needsAA = false;
    canvas->tryRenderImmediately(nullptr);
    EXPECT_EQ(log, "bac") << "rendered in list order every frame";
    canvas->setWorldFlipToCanvas(Transform{}, false, 0);
    // Cleared after the view change, so the refreshes logged next must come from the frame itself.
    // All of them precede the first render.
    log.clear();
    canvas->tryRenderImmediately(nullptr);
    EXPECT_EQ(log, "rbrarcbac") << "refreshed first after a view change";

    canvas->removeAllGizmos();
    EXPECT_TRUE(canvas->gizmos().empty());
    EXPECT_TRUE(view->subviews().empty());
    EXPECT_EQ(canvas->needsRefreshRect(), IntRect(0, 0, 128, 96));
}

TEST_F(CanvasSetUp, BackgroundAppDrawsNothingUntilItReturns) {
    delegate->needsAA = false;
    // The application state is global and TearDown does not restore it, so the test has to set it
    // back to active itself.
    ui::Application::setState(ui::ApplicationState::background);
    canvas->setNeedsRender(IntRect(0, 0, 8, 8), true, false);
    refresh(3);
    EXPECT_EQ(delegate->frames, 0);
    ui::Application::setState(ui::ApplicationState::active);
    refresh(3);
    EXPECT_EQ(delegate->frames, 0) << "the fire was spent; the region waits for the next request";
    // The whole canvas is still waiting from the undrawn first frame, and the 8 by 8 request falls
    // inside it.
    EXPECT_EQ(canvas->needsRefreshRect(), IntRect(0, 0, 128, 96));
    canvas->setNeedsRender(IntRect(0, 0, 8, 8), true, false);
    refresh();
    EXPECT_EQ(delegate->frames, 1);
}

TEST_F(CanvasSetUp, RenderTimerRateAndSwitches) {
    delegate->needsAA = false;
    canvas->setFps(30);
    // Six 60 Hz refreshes span three 30 fps periods; with the immediate first frame that makes 4.
    refresh(6);
    EXPECT_EQ(delegate->frames, 4) << "at once, then every other update";
    canvas->setRenderTimerEnabled(false);
    refresh(4);
    EXPECT_EQ(delegate->frames, 4);
    canvas->setRenderTimerEnabled(true);
    // At 0 fps nothing repeats, so a frame can come only from the request that follows.
    canvas->setFps(0);
    canvas->setNeedsRender(std::nullopt, true, true);
    // Must follow the request, as it is that pending fire which is to be cancelled.
    canvas->setDisableNextRenderTimerFire();
    refresh(2);
    EXPECT_EQ(delegate->frames, 4) << "the pending request was dropped";
    canvas->debug_disableTimersForBenchmark();
    canvas->setNeedsRender(std::nullopt, true, true);
    refresh(2);
    EXPECT_EQ(delegate->frames, 4);
    int completions = 0;
    // Drawing directly still works with the timers off. The completion has run by the time the
    // call returns, because the test engine executes frames synchronously.
    canvas->tryRenderImmediately([&](const Renderer::RenderCompletionInfo&) { ++completions; });
    EXPECT_EQ(delegate->frames, 5);
    EXPECT_EQ(completions, 1);
}

}  // namespace
}  // namespace pemlark
