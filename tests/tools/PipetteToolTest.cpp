// The pipette on a real editor and canvas: the pixel under the loupe un-premultiplied and clamped
// to the canvas, the loupe moved by the finger's movement, the colour kept where the finger last
// rested, a tap back to the tool before (the brush for the eraser), the loupe's rings, and a long
// press through the window that picks for that press only.
#include "engine/tools/pipette/PipetteTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/BGRAPixel.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/tools/pipette/PipetteGizmo.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace pemlark::test {
namespace {

using ui::TouchPhase;
constexpr ContinuousInputState DRAG_BEGAN = ContinuousInputState::began;
constexpr ContinuousInputState DRAG_CHANGED = ContinuousInputState::changed;
constexpr ContinuousInputState DRAG_ENDED = ContinuousInputState::ended;

// The tolerance is one 8-bit step, about 0.0039, because a picked colour has been through 8-bit
// channels. Half coverage stored as 128 of 255, for instance, cannot come back as exactly 0.5 in
// every division.
void expectPicked(RGBColor got, RGBColor want, const std::string& what) {
    EXPECT_NEAR(got.r(), want.r(), 1.0f / 255) << what;
    EXPECT_NEAR(got.g(), want.g(), 1.0f / 255) << what;
    EXPECT_NEAR(got.b(), want.b(), 1.0f / 255) << what;
}

// The tests here sample a target they painted themselves, so the expected colour follows from the
// x of a canvas pixel alone. Call select() first: it paints the target, and anything a test writes
// into it before that is painted over.
class PipetteToolFixture : public PixelTextureFixture {
protected:
    // The canvas target as the last frame left it, with a column of colour per 10 pixels in x:
    // column k is (k · 20, 0, 255 − k · 20), opaque.
    void paintTarget() {
        const Int2 size = canvas->size();
        std::vector<BGRAPixel> pixels(size_t(size.x * size.y));
        for (int64_t y = 0; y < size.y; ++y)
            for (int64_t x = 0; x < size.x; ++x) pixels[size_t(y * size.x + x)] = columnPixel(x);
        // The flush comes before the write, since drawing still under way could otherwise land on
        // top of the columns.
        canvas->flush();
        Texture::write(std::as_bytes(std::span(pixels)), *canvas->renderTarget().texture, std::nullopt, 0);
    }
    // The integer division gives ten pixels in a row the same k: x = 25 gives k = 2, so blue 215
    // and red 40, stored in BGRA order. k stops at 12 because 13 · 20 = 260 does not fit a byte,
    // so from x = 120 on the colour no longer tells columns apart. x must not be negative.
    static BGRAPixel columnPixel(int64_t x) {
        const auto k = uint8_t(std::min<int64_t>(x / 10, 12));
        return {uint8_t(255 - k * 20), 0, uint8_t(k * 20), 255};
    }
    // Derived from columnPixel so that the expected colour and the painted one cannot drift apart.
    static RGBColor columnColor(int64_t x) {
        const BGRAPixel p = columnPixel(x);
        return RGBColor::fromInt(p.r, p.g, p.b);
    }
    // Takes the pixel as the target stores it, in BGRA order with the colour already multiplied by
    // alpha. The write replaces that one pixel and leaves the columns around it as they are.
    void setPixel(Int2 at, BGRAPixel p) {
        Texture::write(std::as_bytes(std::span(&p, 1)), *canvas->renderTarget().texture, IntRect(at.x, at.y, 1, 1), 0);
    }
    // The world point at the centre of canvas pixel p.
    Float2 worldAt(Int2 p) { return canvas->worldToCanvas().inverted() * Float2{float(p.x) + 0.5f, float(p.y) + 0.5f}; }
    PipetteTool& pipette() { return ed().toolOf<PipetteTool>(ToolType::pipette); }
    // The order matters. The first refresh carries out the switch to the earlier tool, so the
    // pipette finds it as the tool to go back to. The columns are painted before the pipette is
    // selected because it samples the colour under its starting point at once; painted later, that
    // first pick would read whatever the frame held.
    PipetteTool& select(ToolType before = ToolType::brush) {
        ed().setSelectedTool(before);
        ed().refresh();
        paintTarget();
        ed().setSelectedTool(ToolType::pipette);
        ed().refresh();
        return pipette();
    }
    // Moves the fixture's clock without waiting, so gaps between drag events are exact and do not
    // depend on how fast the machine runs the test.
    void step(double seconds) { clock.advance(std::chrono::nanoseconds(int64_t(seconds * 1e9))); }
    // Counts the colour notifications sent while change runs. The observer writes to a local by
    // reference, so it has to be removed before this returns, and a post that arrived later would
    // not be counted.
    int colourPosts(const std::function<void()>& change) {
        int posts = 0;
        const auto remove = ed().notifications().on(std::string(EditorNotifications::DID_CHANGE_COLORS), [&] { ++posts; });
        change();
        remove();
        return posts;
    }
};

TEST_F(PipetteToolFixture, SamplesTheCompositedPixelUnpremultipliedAndClampedToTheCanvas) {
    PipetteTool& tool = select();
    const Int2 size = canvas->size();
    ASSERT_GE(size.x, 100);
    setPixel({5, 5}, {0, 0, 0, 0});
    // Premultiplied: red 128 / 128 = 1 and green 64 / 128 = 0.5 once divided by alpha. Read
    // without the division it would come out at about half red and a quarter green, well outside
    // the tolerance. The pixel before it has alpha 0, where there is nothing to divide by, and
    // black is expected.
    setPixel({6, 5}, {0, 64, 128, 128});
    setPixel({7, 5}, {255, 255, 255, 255});
    setPixel({size.x - 1, size.y - 1}, {0, 200, 0, 255});
    struct Case {
        const char* what;
        Float2 world;
        RGBColor expected;
    };
    // The last two rows lie off the canvas on different sides. The far corner has a green pixel of
    // its own that no column shares, so hitting it proves that both x and y were clamped; the left
    // one has to read column 0, which is pure blue.
    const Case cases[] = {
        {"an opaque pixel", worldAt({25, 40}), columnColor(25)},
        {"a transparent pixel gives black", worldAt({5, 5}), RGBColor(0, 0, 0)},
        {"a half-transparent pixel unpremultiplied", worldAt({6, 5}), RGBColor(1, 0.5f, 0)},
        {"white", worldAt({7, 5}), RGBColor(1, 1, 1)},
        {"beyond the far corner: the corner pixel", worldAt({size.x + 40, size.y + 90}), RGBColor::fromInt(0, 200, 0)},
        {"left of the canvas: its first column", worldAt({-30, 40}), columnColor(0)},
    };
    for (const Case& c : cases) expectPicked(tool.sampleColor(c.world), c.expected, c.what);

    // Positions on the canvas stay; others move onto the edge pixels.
    const Float2 inside = worldAt({20, 20});
    // Compared exactly: converting to canvas pixels and back could change the last bits, so a
    // point already on the canvas has to come back untouched.
    EXPECT_EQ(tool.clampToCanvas(inside), inside);
    // The point is about 50 pixels left of and below the canvas. The limit is the last pixel's
    // index, size.y - 1, and not size.y, which would already be one row past the texture.
    const Float2 clamped = canvas->worldToCanvas() * tool.clampToCanvas(worldAt({-50, size.y + 50}));
    EXPECT_NEAR(clamped.x, 0, 1e-3f);
    EXPECT_NEAR(clamped.y, float(size.y - 1), 1e-3f);
}

TEST_F(PipetteToolFixture, APickDuringARenderInFlightReadsThatFrameOnceFinished) {
    // Selected before the GPU is held up, because selecting flushes the canvas and writes the
    // texture, and neither should have to wait for a release that comes only further down.
    PipetteTool& tool = select();
    Renderer& renderer = *engine->renderer();
    // The GPU thread is held in the completion of a command buffer of its own, so the frame that
    // paints the target green stays committed but unexecuted until the pick has begun.
    std::promise<void> release;
    // A shared future can be copied into the completion handler, which a plain future cannot.
    std::shared_future<void> released = release.get_future().share();
    const std::shared_ptr<gpu::CommandBuffer> blocker = GraphicsDevice::shared().makeCommandBuffer();
    blocker->addCompletedHandler([released](gpu::CommandBuffer&) { released.wait(); });
    blocker->commit();
    RenderQueue frame;
    frame.push(ClearColorNode(RGBAColor(0, 1, 0, 1)));
    // The target is loaded and turned green only when the clear node executes. A pick that did not
    // wait for this frame would find the old column at x = 20, red 40 and blue 215, and fail the
    // comparison with green.
    renderer.render(frame.graph(), RenderTarget(canvas->renderTarget().texture, gpu::LoadAction::load),
                    RenderMode::editing, true);
    while (renderer.inFlightCommandBufferCount() == 0) std::this_thread::yield();
    // The release has to come from another thread, as this one is about to wait inside
    // sampleColor. The yields give the pick a head start; the expected colour is green whichever
    // comes first.
    std::thread opener([&release] {
        for (int i = 0; i < 20000; ++i) std::this_thread::yield();
        release.set_value();
    });
    const RGBColor picked = tool.sampleColor(worldAt({20, 20}));
    // The thread refers to the local promise and must be joined before either goes out of scope;
    // destroying a joinable thread ends the program.
    opener.join();
    canvas->flush();
    expectPicked(picked, RGBColor(0, 1, 0), "the frame in flight, finished");
}

TEST_F(PipetteToolFixture, StartsAtTheCanvasCentreAndTheLoupeFollowsTheFingersMovement) {
    // Read before select(), which replaces the primary colour with the one under the loupe.
    const RGBColor before = ed().colors().primary;
    PipetteTool& tool = select();
    EXPECT_EQ(tool.getPreviousColor(), before);
    const graphics::Rect bounds = canvas->view()->bounds();
    const Float2 centre{float(bounds.size.width / 2), float(bounds.size.height / 2)};
    // The transforms apply from right to left: world to canvas pixels, then canvas pixels to
    // points of the view, where the bounds' centre is measured.
    const Float2 start = canvas->canvasToScreen() * canvas->worldToCanvas() * tool.getPipetteWorldPosition();
    EXPECT_NEAR(start.x, centre.x, 1e-3f);
    EXPECT_NEAR(start.y, centre.y, 1e-3f);
    const Float2 startPixel = canvas->worldToCanvas() * tool.getPipetteWorldPosition();
    expectPicked(ed().colors().primary, columnColor(int64_t(startPixel.x)), "the colour under the start, at once");
    ASSERT_TRUE(tool.pipetteGizmo() && tool.pipetteGizmo()->superview());
    EXPECT_FALSE(canvas->pipetteRecognizer()->isEnabled()) << "no long press while the pipette runs";

    // A relative drag: the finger starts anywhere, the loupe moves by its movement.
    const Float2 finger{20, 20};
    // The difference of two converted points drops the transform's translation and leaves a pure
    // movement: as many screen points as 30 canvas pixels to the left take up.
    const Float2 move = canvas->canvasToScreen() * Float2{-30, 0} - canvas->canvasToScreen() * Float2{0, 0};
    int posts = colourPosts([&] {
        tool.dragged(DRAG_BEGAN, finger);
        step(0.016);
        tool.dragged(DRAG_CHANGED, finger + move);
    });
    const Float2 moved = canvas->worldToCanvas() * tool.getPipetteWorldPosition();
    EXPECT_NEAR(moved.x, startPixel.x - 30, 1e-2f);
    EXPECT_NEAR(moved.y, startPixel.y, 1e-2f);
    expectPicked(ed().colors().primary, columnColor(int64_t(moved.x)), "applied as it moves");
    // Two events were sent, the start of the drag and one movement, and each is expected to post
    // once.
    EXPECT_EQ(posts, 2) << "each sample posts the colour change";
    // The loupe's layer is placed in screen points, so its position is checked against the world
    // position taken through both transforms. This catches a tool that moves its sample point but
    // leaves the picture behind.
    const Float2 loupe{float(tool.pipetteGizmo()->layer().position().x), float(tool.pipetteGizmo()->layer().position().y)};
    const Float2 expectedLoupe = canvas->canvasToScreen() * moved;
    EXPECT_NEAR(loupe.x, expectedLoupe.x, 1e-3f);
    EXPECT_NEAR(loupe.y, expectedLoupe.y, 1e-3f);
    // An event without movement samples nothing new.
    posts = colourPosts([&] { tool.dragged(DRAG_CHANGED, finger + move); });
    EXPECT_EQ(posts, 0);

    // Far past the edge: the loupe holds the first column.
    step(0.016);
    // 40 times the movement is 1200 canvas pixels to the left. The finger's place is not limited,
    // only the loupe's, which stops at x = 0; ending the drag there keeps pure blue.
    tool.dragged(DRAG_CHANGED, finger + move * 40.0f);
    EXPECT_NEAR((canvas->worldToCanvas() * tool.getPipetteWorldPosition()).x, 0, 1e-3f);
    tool.dragged(DRAG_ENDED, finger + move * 40.0f);
    expectPicked(ed().colors().primary, columnColor(0), "the edge colour");
}

// A mouse or pen press picks under itself and its drag carries the loupe with it; a finger's
// press far from the loupe leaves it where it was.
TEST_F(PipetteToolFixture, APointersPressPicksUnderItselfAndAFingersDoesNot) {
    PipetteTool& tool = select();
    // The loupe's canvas x cut to a whole pixel. The presses below aim at pixel centres such as
    // 12.5, so a small rounding error in the transforms cannot tip the result into the
    // neighbouring pixel.
    const auto pixelX = [&] { return int64_t((canvas->worldToCanvas() * tool.getPipetteWorldPosition()).x); };
    const int64_t start = pixelX();
    const Float2 press = canvas->canvasToScreen() * Float2{12.5f, 30.5f};
    // The last argument tells a pointer (true) from a finger (false). This finger goes down and up
    // in one place, so there is no movement to pass on to the loupe.
    tool.dragged(DRAG_BEGAN, press, false);
    EXPECT_EQ(pixelX(), start) << "a finger moves the loupe only by its movement";
    tool.dragged(DRAG_ENDED, press, false);

    tool.dragged(DRAG_BEGAN, press, true);
    EXPECT_EQ(pixelX(), 12);
    expectPicked(ed().colors().primary, columnColor(12), "the colour under the press");
    step(0.05);
    const Float2 along = canvas->canvasToScreen() * Float2{30.5f, 30.5f};
    tool.dragged(DRAG_CHANGED, along, true);
    EXPECT_EQ(pixelX(), 30) << "the loupe stays under the pointer";
    // With 50 ms before each of the two events, the pointer rests first at x = 12 and then at x =
    // 30. The later rest is also where it lets go, so settling on a rest and keeping the last
    // sample both give column 3, red 60 and blue 195.
    step(0.05);
    tool.dragged(DRAG_ENDED, along, true);
    expectPicked(ed().colors().primary, columnColor(30), "the colour where the pointer let go");
}

TEST_F(PipetteToolFixture, TheDragSettlesWhereTheFingerLastRested) {
    PipetteTool& tool = select();
    // Ten canvas pixels as a screen movement, the width of one colour column, so each event in the
    // cases lands in a column of its own.
    const Float2 oneColumn = canvas->canvasToScreen() * Float2{10, 0} - canvas->canvasToScreen() * Float2{0, 0};
    const auto pixelX = [&] { return int64_t((canvas->worldToCanvas() * tool.getPipetteWorldPosition()).x); };
    struct Case {
        const char* what;
        std::vector<double> gaps;  // before each event after the first; the last event ends the drag
        int restedAt;              // the event where the finger rested and whose place is kept; -1: the last
    };
    // Event 0 begins the drag and gaps[k] comes before event k + 1, so a long gap at index 2 means
    // the finger rested at event 2. In the second row events 3 to 6 follow that rest, and the
    // loupe goes back to 5 + 2 · 10 = 25. In the third, five events follow the rest at event 1 and
    // it is forgotten, leaving 5 + 6 · 10 = 65. A gap of 40 ms still counts as a rest; 16 ms does
    // not.
    const Case cases[] = {
        {"steady movement: the last sample", {0.016, 0.016, 0.016, 0.016, 0.016, 0.016}, -1},
        {"a rest, then four events: the resting place", {0.016, 0.016, 0.05, 0.016, 0.016, 0.016}, 2},
        {"a rest, then five events: beyond the ring, the last", {0.016, 0.05, 0.016, 0.016, 0.016, 0.016}, -1},
        {"two rests: the later", {0.05, 0.016, 0.04, 0.016, 0.016}, 2},
    };
    // A whole drag in two events 16 ms apart, too short a gap to count as a rest, so the loupe
    // stays where the movement takes it.
    const auto dragBy = [&](Float2 pixels) {
        tool.dragged(DRAG_BEGAN, {0, 0});
        step(0.016);
        tool.dragged(DRAG_ENDED, canvas->canvasToScreen() * pixels - canvas->canvasToScreen() * Float2{0, 0});
    };
    for (const Case& c : cases) {
        // From the middle of the first column.
        dragBy({-100000, 0});
        // The drag before this one runs into the left edge wherever the last case ended, so x is 0
        // here and 5 afterwards. Starting in the middle of a column keeps every later stop 5
        // pixels away from a change of colour.
        dragBy({5, 0});
        ASSERT_EQ(pixelX(), 5) << c.what;
        Float2 finger{40, 40};
        tool.dragged(DRAG_BEGAN, finger);
        std::vector<int64_t> xs = {pixelX()};
        for (size_t k = 0; k < c.gaps.size(); ++k) {
            step(c.gaps[k]);
            finger = finger + oneColumn;
            tool.dragged(k + 1 == c.gaps.size() ? DRAG_ENDED : DRAG_CHANGED, finger);
            xs.push_back(pixelX());
        }
        // Where the loupe would be if the end of the drag changed nothing. For a kept rest it has
        // really moved on this far and jumps back as the finger lifts, colour included.
        const int64_t last = 5 + 10 * int64_t(c.gaps.size());
        const int64_t kept = c.restedAt < 0 ? last : 5 + 10 * c.restedAt;
        EXPECT_EQ(pixelX(), kept) << c.what;
        expectPicked(ed().colors().primary, columnColor(kept), c.what);
    }
}

TEST_F(PipetteToolFixture, ATapReturnsToThePreviousToolAndTheEraserBecomesTheBrush) {
    struct Case {
        ToolType before, after;
    };
    // Fill is returned to as it was. Eraser and smudge are not: both give way to the brush.
    for (const Case c : {Case{ToolType::fill, ToolType::fill}, Case{ToolType::eraser, ToolType::brush},
                         Case{ToolType::smudge, ToolType::brush}}) {
        PipetteTool& tool = select(c.before);
        EXPECT_EQ(ed().previouslySelectedTool(), c.before);
        // The tap only asks for the change of tool; the checks come after the refresh that carries
        // it out.
        tool.tapped();
        ed().refresh();
        EXPECT_EQ(ed().selectedTool(), c.after) << int(c.before);
        EXPECT_FALSE(tool.pipetteGizmo()->superview()) << "the loupe leaves with the tool";
        EXPECT_TRUE(canvas->pipetteRecognizer()->isEnabled()) << "the long press works again";
        // The state is back to its defaults, so a later use cannot take over a starting place or a
        // long press from this one.
        EXPECT_EQ(tool.state(), PipetteToolState{});
    }
}

TEST_F(PipetteToolFixture, TheLoupeShowsTheCurrentColourAboveThePreviousOne) {
    // Set before the pipette is selected, because it keeps the primary colour of that moment as
    // the previous one and then picks a new current colour from the canvas.
    ed().setColors({RGBColor(0, 1, 0), RGBColor(1, 1, 1)});
    PipetteTool& tool = select();
    const auto gizmo = tool.pipetteGizmo();
    ASSERT_TRUE(gizmo);
    const graphics::Color current = gizmo->currentColorLayer()->borderColor();
    const graphics::Color previous = gizmo->previousColorLayer()->borderColor();
    EXPECT_EQ(previous, (graphics::Color{0, 1, 0, 1}));
    const RGBColor now = tool.getCurrentColor();
    // Red and blue are enough to tell the two rings apart: the previous green has neither, while
    // every painted column has a blue of at least 15 of 255.
    EXPECT_NEAR(current.red, now.r(), 1e-6);
    EXPECT_NEAR(current.blue, now.b(), 1e-6);
    ASSERT_TRUE(gizmo->currentColorLayer()->mask());
    // The loupe is 110 by 110, so a mask 55 high from the top leaves only the upper half of the
    // current colour's ring visible, and the previous colour shows below it.
    EXPECT_EQ(gizmo->currentColorLayer()->mask()->frame(), (graphics::Rect{{0, 0}, {110, 55}})) << "its upper half";
    EXPECT_EQ(gizmo->frame().size, (graphics::Size{110, 110}));
    // The picture, to look at: $PEMLARK_SCREENS_DIR/pipette-loupe.png.
    if (std::getenv("PEMLARK_SCREENS_DIR")) {
        screen->host->view()->removeFromSuperview();
        writeCanvasPicture("pipette-loupe.png");
    }
}

class PipetteLongPressFixture : public PipetteToolFixture {
protected:
    // The base class has to run first, as it makes the screen. The host's view is then taken out,
    // since it could otherwise receive the touches sent through the window.
    void SetUp() override {
        PipetteToolFixture::SetUp();
        screen->host->view()->removeFromSuperview();
    }
    // Touches are stamped with the media time, so the tests that use this pass time with wait()
    // and not with step().
    void touch(TouchPhase phase, Float2 p) { ui::test::sendTouch(*window, 1, phase, {p.x, p.y}, ui::mediaTime()); }
};

TEST_F(PipetteLongPressFixture, ALongPressPicksForThatPressAndReturnsToTheTool) {
    ed().setSelectedTool(ToolType::brush);
    ed().refresh();
    // Whole points near the bottom: the loupe 40 points higher is still on the canvas.
    const graphics::Rect bounds = canvas->view()->bounds();
    // For a view 600.5 points high this is y = 596, with the loupe at 556. A fraction here would
    // make the 40-point offset harder to compare.
    const Float2 at{20, float(std::floor(bounds.size.height)) - 4};
    ASSERT_GE(at.y - 40, 0);
    touch(TouchPhase::began, at);
    wait(0.6);
    ASSERT_EQ(ed().selectedTool(), ToolType::pipette);
    PipetteTool& tool = pipette();
    // Distinguishes this entry from choosing the pipette as a tool, where lifting the finger after
    // a drag does not leave it.
    EXPECT_TRUE(tool.state().enteredViaLongPress);
    ASSERT_TRUE(tool.state().initialScreenPosition);
    EXPECT_NEAR(tool.state().initialScreenPosition->y, at.y - 40, 1e-3f) << "40 points above the press";
    const Float2 loupe = canvas->canvasToScreen() * canvas->worldToCanvas() * tool.getPipetteWorldPosition();
    EXPECT_NEAR(loupe.y, at.y - 40, 1e-3f);
    for (int i = 1; i <= 3; ++i) {
        wait(1.0 / 60);
        touch(TouchPhase::moved, at + Float2{float(4 * i), 0});
    }
    wait(1.0 / 60);
    // The finger lifts where its last movement, 3 · 4 = 12 points, had taken it. The wait and the
    // refresh after it let the change of tool go through before it is checked.
    touch(TouchPhase::ended, at + Float2{12, 0});
    wait(1.0 / 60);
    ed().refresh();
    EXPECT_EQ(ed().selectedTool(), ToolType::brush) << "lifting the finger leaves the pipette";

    // With the finger setting off a finger's long press does nothing.
    Preferences::Gestures gestures = engine->preferences()->gestures();
    gestures.longPressTouchForPipetteEnabled = false;
    engine->preferences()->setGestures(gestures);
    touch(TouchPhase::began, at);
    wait(0.6);
    EXPECT_EQ(ed().selectedTool(), ToolType::brush);
    touch(TouchPhase::ended, at);
    wait(1.0 / 60);
}

}  // namespace
}  // namespace pemlark::test
