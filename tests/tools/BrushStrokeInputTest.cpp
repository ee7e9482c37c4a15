// A brush stroke through the real input path: stylus touches sent to the headless window reach
// the canvas's pencil recogniser and the running brush tool, leave one undo step painted along
// the drag, and undo and redo through the editor; the frames and the layer are read back and
// compared by ImageMagick as well as pixel for pixel.
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "tests/testkit/FrameCompareSupport.hpp"
#include "tests/tools/BrushToolTestSupport.hpp"

#include "platform/ui/window/Window.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace pemlark {
namespace {

using ui::TouchPhase;

constexpr uint32_t INPUT_WHITE = 0xFFFFFFFFu;
constexpr IntRect INPUT_PAPER{0, 0, 128, 96};

class BrushStrokeInputTest : public test::BrushToolFixture {
protected:
    void beforeOpening() override {
        // Touches and hovers land on the canvas, not on the screen's empty host view above it.
        screen->host->view()->removeFromSuperview();
    }
    ui::TouchSample pen(graphics::Point p, double t) const {
        return ui::test::touchSample(p, t, ui::TouchType::pencil, 0.6, 1);
    }
    void send(TouchPhase phase, std::vector<ui::TouchSample> samples) {
        const ui::TouchInput input{1, phase, std::move(samples), std::nullopt};
        window->sendTouches(input.samples.back().timestamp, {&input, 1});
    }
    // A drag in window points from a to b as a stylus makes it, two samples an event.
    void drag(graphics::Point a, graphics::Point b, int events) {
        double t = ui::mediaTime();
        const auto at = [&](int i) {
            const double f = double(i) / double(2 * events);
            return graphics::Point{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
        };
        send(TouchPhase::began, {pen(at(0), t)});
        for (int e = 1; e <= events; ++e) {
            wait(1.0 / 60);
            t = ui::mediaTime();
            send(TouchPhase::moved, {pen(at(2 * e - 1), t - 1.0 / 120), pen(at(2 * e), t)});
            ed().canvasDelegate()->renderPreDisplay(canvas->renderQueue());
        }
        wait(1.0 / 60);
        send(TouchPhase::ended, {pen(b, ui::mediaTime())});
        ed().refresh();
    }

    // How many pixels are dark, and whether every dark one lies near the line (canvas pixels).
    struct Ink {
        int64_t dark = 0;
        bool onlyNearTheLine = true;
    };
    static Ink inkOf(const test::LayerImage& image, Float2 from, Float2 to, float reach) {
        Ink ink;
        const Float2 d = to - from;
        for (int64_t y = image.area.origin.y; y < image.area.maxPoint().y; ++y)
            for (int64_t x = image.area.origin.x; x < image.area.maxPoint().x; ++x) {
                if ((image.at({x, y}) & 0xFF) > 128) continue;  // blue byte of BGRA: light
                ++ink.dark;
                const Float2 q = Float2{float(x) + 0.5f, float(y) + 0.5f} - from;
                const float t = std::clamp((q.x * d.x + q.y * d.y) / (d.x * d.x + d.y * d.y), 0.0f, 1.0f);
                const Float2 off = q - d * t;
                if (std::hypot(off.x, off.y) > reach) ink.onlyNearTheLine = false;
            }
        return ink;
    }
};

TEST_F(BrushStrokeInputTest, AStylusDragIsOneUndoStepPaintedAlongItsPath) {
    showWorldAsCanvasPixels();
    const auto layer = pixelLayer("ink", filled(INPUT_PAPER, [](Int2) { return INPUT_WHITE; }));
    BrushTool& brush = use(ToolType::brush, layer->id());
    brush.controls().setBrushSize(8);
    ed().refresh();
    const test::LayerImage blank = imageOf(layer->id());

    // Points (10, 10) to (50, 35): canvas and world pixels (20, 20) to (100, 70).
    drag({10, 10}, {50, 35}, 12);
    ASSERT_EQ(steps(), 1u) << "the recogniser bracketed the stroke in one group";
    EXPECT_EQ(lastStepName(), "action.brush_stroke");
    const test::LayerImage painted = flushedImage(layer->id());
    const Ink ink = inkOf(painted, {20, 20}, {100, 70}, 8);
    EXPECT_GT(ink.dark, 300) << "painted along the drag";
    EXPECT_TRUE(ink.onlyNearTheLine);

    pemlark::undo(ed());
    EXPECT_EQ(flushedImage(layer->id()), blank);
    pemlark::redo(ed());
    EXPECT_EQ(flushedImage(layer->id()), painted);
    pemlark::undo(ed());
    EXPECT_EQ(flushedImage(layer->id()), blank);
    EXPECT_EQ(steps(), 0u);
}

TEST_F(BrushStrokeInputTest, ImageMagickFindsNoDifferenceAfterUndo) {
    showWorldAsCanvasPixels();
    const auto layer = pixelLayer("ink", filled(INPUT_PAPER, [](Int2 p) { return test::PixelTextureFixture::paintColour(p, 7); }));
    use(ToolType::brush, layer->id());
    const Int2 size{clip().resolution.width, clip().resolution.height};
    const std::vector<uint32_t> frameBefore = test::renderClipFrame(*engine, editor(), 1);
    const test::LayerImage layerBefore = imageOf(layer->id());

    drag({8, 8}, {56, 40}, 10);
    ASSERT_EQ(steps(), 1u);
    const std::vector<uint32_t> frameDuring = test::renderClipFrame(*engine, editor(), 1);
    const std::optional<int64_t> drawn = test::imageMagickDifferingPixels(frameBefore, frameDuring, size);
    if (drawn) { EXPECT_GT(*drawn, 100) << "the held stroke shows in the frame"; }

    pemlark::undo(ed());
    const std::vector<uint32_t> frameUndone = test::renderClipFrame(*engine, editor(), 1);
    EXPECT_EQ(frameUndone, frameBefore);
    if (const auto n = test::imageMagickDifferingPixels(frameBefore, frameUndone, size)) { EXPECT_EQ(*n, 0); }

    // The layer's own pixels against the model after the flush.
    const test::LayerImage layerUndone = flushedImage(layer->id());
    ASSERT_EQ(layerUndone.area, layerBefore.area);
    if (const auto n = test::imageMagickDifferingPixels(layerBefore.pixels, layerUndone.pixels, layerBefore.area.size)) {
        EXPECT_EQ(*n, 0);
    }
    EXPECT_EQ(test::renderClipFrame(*engine, editor(), 1), frameBefore);
}

}  // namespace
}  // namespace pemlark
