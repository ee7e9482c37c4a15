// A stroke end to end on a headless canvas: stylus touches through the window and the canvas's
// drawing recogniser into a tool, in world space under a turned and mirrored view, one undo step
// in the history, and the rendered clip read back from the presented drawable and the window.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "tests/canvas/CanvasTestSupport.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>
#include <vector>

namespace pemlark {
namespace {

using ui::TouchPhase;

// A drawing tool: keeps the stroke's world samples and, once it ends, puts them in the clip the
// canvas delegate draws; undo takes them out again.
struct StrokeTool final : PencilInputGestureRecognizerDelegate {
    std::shared_ptr<test::DiscDelegate> clip;
    std::weak_ptr<Canvas> canvas;
    std::vector<PencilInput> stroke;
    std::vector<std::vector<Float2>> undoStack;
    int ends = 0;

    void didReceive(const PencilInputSet& inputs) override {
        stroke.insert(stroke.end(), inputs.inputs.begin(), inputs.inputs.end());
    }
    void pencilInputsDidBegin() override { stroke.clear(); }
    void pencilInputsDidEnd(bool cancelled) override {
        ++ends;
        if (cancelled) return;
        undoStack.push_back(clip->worldPoints);
        for (const PencilInput& in : stroke) clip->worldPoints.push_back(in.position);
        if (auto c = canvas.lock()) c->setNeedsRender(std::nullopt, true, true);
    }
    void undo() {
        clip->worldPoints = undoStack.back();
        undoStack.pop_back();
        if (auto c = canvas.lock()) c->setNeedsRender(std::nullopt, true, true);
    }
};

class CanvasStroke : public test::CanvasFixture {
protected:
    void SetUp() override {
        CanvasFixture::SetUp();
        canvas->setClearColor(RGBAColor(RGBColor(0, 0, 0), 1));
        delegate->needsAA = false;
        delegate->radius = 3;
        tool->clip = delegate;
        tool->canvas = canvas;
        const auto& pencil = canvas->pencilInputRecognizer();
        pencil->pencilDelegate = tool;
        pencil->connect(history);
        pencil->setEnabled(true);
        // Turned a quarter, doubled, mirrored in an artwork 50 wide: canvas = (100 − 2y, 110 − 2x),
        // so a touch at screen point (sx, sy) lands on world (55 − sy, 50 − sx).
        canvas->setBaseWorldBounds(Rect({0, 0}, {50, 40}));
        canvas->setFlipX(true);
        Transform view;
        view.position = {100, 10};
        view.rotation = std::numbers::pi_v<float> / 2;
        view.scale = {2, 2};
        canvas->setWorldFlipToCanvas(view, false, 0);
        refresh();
    }
    ui::TouchSample pen(graphics::Point p, double t, double force = 0.5) const {
        ui::TouchSample s = ui::test::touchSample(p, t, ui::TouchType::pencil, force, 1);
        s.azimuthAngle = 0;
        return s;
    }
    void send(TouchPhase phase, std::vector<ui::TouchSample> samples) {
        const ui::TouchInput input{1, phase, std::move(samples), std::nullopt};
        window->sendTouches(input.samples.back().timestamp, {&input, 1});
    }
    // The presented picture's pixel under a screen point, b g r a.
    std::array<int, 4> presentedAt(graphics::Point p) const {
        const image::Image image = view->presentedImage();
        const int64_t x = std::llround(p.x * SCALE), y = std::llround(p.y * SCALE);
        const std::byte* px = image.pixels.data() + (y * image.width + x) * 4;
        return {int(px[0]), int(px[1]), int(px[2]), int(px[3])};
    }

    std::shared_ptr<StrokeTool> tool = std::make_shared<StrokeTool>();
    std::shared_ptr<test::TestEditHistory> history = std::make_shared<test::TestEditHistory>();
};

TEST_F(CanvasStroke, StylusStrokeLandsInWorldSpaceIsOneUndoStepAndIsReadBack) {
    const double t0 = now();
    const std::vector<graphics::Point> screen{{20, 10}, {24, 11}, {28, 12}, {32, 14}, {36, 16}, {40, 18}};
    send(TouchPhase::began, {pen(screen[0], t0)});
    send(TouchPhase::moved, {pen(screen[1], t0 + 0.01), pen(screen[2], t0 + 0.02)});
    send(TouchPhase::moved, {pen(screen[3], t0 + 0.03), pen(screen[4], t0 + 0.04)});
    send(TouchPhase::ended, {pen(screen[5], t0 + 0.05)});
    EXPECT_EQ(tool->ends, 1);
    EXPECT_EQ(history->calls, "be") << "the stroke is one edit group";

    // The first event's sample is never delivered; the rest arrive in world space.
    ASSERT_EQ(tool->stroke.size(), screen.size() - 1);
    for (size_t i = 0; i < tool->stroke.size(); ++i) {
        SCOPED_TRACE(i);
        const graphics::Point s = screen[i + 1];
        EXPECT_NEAR(tool->stroke[i].position.x, 55 - s.y, 1e-3);
        EXPECT_NEAR(tool->stroke[i].position.y, 50 - s.x, 1e-3);
        EXPECT_FLOAT_EQ(tool->stroke[i].screenPosition.x, float(s.x));
        EXPECT_FLOAT_EQ(tool->stroke[i].force, 0.5f);
        // The stylus points along the screen's x axis: in the mirrored, turned world along −y.
        EXPECT_NEAR(tool->stroke[i].azimuth, -std::numbers::pi / 2, 1e-5);
    }

    refresh();  // the frame the tool asked for
    for (size_t i = 1; i < screen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(presentedAt(screen[i]), (std::array<int, 4>{255, 255, 255, 255})) << "a disc under each sample";
    }
    EXPECT_EQ(presentedAt({5, 40}), (std::array<int, 4>{0, 0, 0, 255})) << "the background elsewhere";
    EXPECT_EQ(presentedAt(screen[0]), (std::array<int, 4>{0, 0, 0, 255})) << "the undelivered first sample";

    // The window's own snapshot shows the canvas's picture.
    const image::Image shot = window->snapshot();
    ASSERT_EQ(shot.width, 128);
    const size_t at = size_t((std::llround(screen[3].y * SCALE) * shot.width + std::llround(screen[3].x * SCALE)) * 4);
    EXPECT_EQ(int(shot.pixels[at + 2]), 255);
    auto png = window->snapshotPNG();
    ASSERT_TRUE(png.ok());
    EXPECT_GT(png->size(), 100u);

    tool->undo();
    refresh();
    EXPECT_EQ(presentedAt(screen[3]), (std::array<int, 4>{0, 0, 0, 255})) << "undone";
}

TEST_F(CanvasStroke, APinchDuringAStrokeCancelsItAndRollsItsEditsBack) {
    delegate->history = history;
    const double t0 = now();
    send(TouchPhase::began, {pen({20, 20}, t0)});
    send(TouchPhase::moved, {pen({22, 20}, t0 + 0.01)});
    ASSERT_TRUE(history->hasCurrentEditContext());
    // Two fingers pinch while the stylus is down.
    const ui::TouchInput down[] = {{2, TouchPhase::began, {ui::test::touchSample({10, 30}, t0 + 0.1)}, std::nullopt},
                                   {3, TouchPhase::began, {ui::test::touchSample({50, 30}, t0 + 0.1)}, std::nullopt}};
    window->sendTouches(t0 + 0.1, down);
    const ui::TouchInput spread[] = {{2, TouchPhase::moved, {ui::test::touchSample({5, 30}, t0 + 0.2)}, std::nullopt},
                                     {3, TouchPhase::moved, {ui::test::touchSample({55, 30}, t0 + 0.2)}, std::nullopt}};
    window->sendTouches(t0 + 0.2, spread);
    EXPECT_EQ(history->calls, "bre") << "the open stroke was rolled back, then its group closed";
    EXPECT_EQ(tool->ends, 1);
    EXPECT_TRUE(delegate->worldPoints.empty()) << "a cancelled stroke leaves nothing";
    EXPECT_NE(canvas->worldFlipToCanvasTransform().scale.x, 2) << "the pinch zooms";
}

}  // namespace
}  // namespace pemlark
