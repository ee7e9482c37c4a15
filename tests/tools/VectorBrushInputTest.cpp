// Vector strokes through the real input path: stylus touches sent to the headless window reach
// the canvas's pencil recogniser and the running brush tool. A pen drag becomes a centre-line
// shape, a drag held still becomes a recognised line that the next touch commits, and the line
// eraser trims what it crosses; each one undo step.
#include "tests/tools/BrushToolTestSupport.hpp"

#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using ui::TouchPhase;

class VectorBrushInputTest : public test::BrushToolFixture {
protected:
    void beforeOpening() override {
        // Touches land on the canvas, not on the screen's empty host view above it.
        screen->host->view()->removeFromSuperview();
    }
    void SetUp() override {
        BrushToolFixture::SetUp();
        showWorldAsCanvasPixels();
    }
    BrushTool& pen(ToolType kind, const GUID& layer) {
        BrushTool& tool = use(kind, layer);
        BrushToolState state("pemlark.brushes.vector", "pemlark.brush.vector_pen");
        state.brushInfo[GUID("pemlark.brush.vector_pen")] = {6, 1};
        tool.controls().setState(state);
        ed().refresh();
        return tool;
    }
    ui::TouchSample stylus(graphics::Point p, double t) const {
        return ui::test::touchSample(p, t, ui::TouchType::pencil, 0.6, 1);
    }
    void send(TouchPhase phase, graphics::Point p) {
        const ui::TouchInput input{1, phase, {stylus(p, ui::mediaTime())}, std::nullopt};
        window->sendTouches(input.samples.back().timestamp, {&input, 1});
    }
    // A drag in window points, one sample a 120 Hz frame; held: the stylus then rests at b for a
    // second before it lifts.
    void drag(graphics::Point a, graphics::Point b, int events, bool held = false) {
        send(TouchPhase::began, a);
        for (int e = 1; e <= events; ++e) {
            wait(1.0 / 120);
            const double f = double(e) / double(events);
            send(TouchPhase::moved, {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f});
            ed().canvasDelegate()->renderPreDisplay(canvas->renderQueue());
        }
        if (held) {
            for (int e = 0; e < 8; ++e) {
                wait(0.125);
                send(TouchPhase::stationary, b);
            }
        }
        wait(1.0 / 120);
        send(TouchPhase::ended, b);
        ed().refresh();
    }
    static VectorLayerShape lineShape(Float2 a, Float2 b) {
        VectorLayerShape s;
        s.path.subpaths.push_back({{{a, {}, {}}, {b, {}, {}}}, false});
        s.strokeColor = Fill::color({0, 0, 0, 1});
        s.strokeWidth = 2;
        return s;
    }
};

TEST_F(VectorBrushInputTest, APenDragIsOneCentreLineShape) {
    const auto layer = addSquare(clip(), *drawing, "vector");
    pen(ToolType::brush, layer->id());
    // Window points (10, 10) to (50, 30): world (20, 20) to (100, 60).
    drag({10, 10}, {50, 30}, 16);
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(lastStepName(), "action.vector_brush_stroke");
    ASSERT_EQ(layer->shapes.size(), 1u);
    const std::vector<PathControlPoint>& points = layer->shapes[0].path.subpaths.at(0).controlPoints;
    ASSERT_GE(points.size(), 2u);
    // The brush's smoothing starts the line a sample or two in.
    EXPECT_NEAR(points.front().position.x, 20, 6);
    EXPECT_NEAR(points.front().position.y, 20, 3);
    EXPECT_NEAR(points.back().position.x, 100, 3);
    EXPECT_NEAR(points.back().position.y, 60, 3);
    EXPECT_EQ(layer->shapes[0].strokeWidth, 6);
    pemlark::undo(ed());
    EXPECT_TRUE(layer->shapes.empty());
}

TEST_F(VectorBrushInputTest, ADragHeldStillBecomesALineThatTheNextTouchCommits) {
    const auto layer = addSquare(clip(), *drawing, "vector");
    BrushTool& tool = pen(ToolType::brush, layer->id());
    // A wavering drag: held still at its end it becomes a straight line.
    send(TouchPhase::began, {10, 20});
    for (int e = 1; e <= 20; ++e) {
        wait(1.0 / 120);
        send(TouchPhase::moved, {10 + 2.0 * e, 20 + (e % 2 ? 0.6 : -0.6)});
        ed().canvasDelegate()->renderPreDisplay(canvas->renderQueue());
    }
    for (int e = 0; e < 8; ++e) {
        wait(0.125);
        send(TouchPhase::stationary, {50, 20});
    }
    ASSERT_TRUE(tool.shapeEditing().autoShape());
    EXPECT_EQ(tool.shapeEditing().autoShape()->type, AutoShape::ShapeType::line);
    wait(1.0 / 120);
    send(TouchPhase::ended, {50, 20});
    ed().refresh();
    EXPECT_TRUE(tool.shapeEditing().autoShape()) << "open for editing after the stylus lifts";
    ASSERT_EQ(layer->shapes.size(), 1u);
    EXPECT_EQ(layer->shapes[0].path.subpaths.at(0).controlPoints.size(), 2u);

    // The next touch commits the shape first, then draws its own stroke.
    drag({10, 40}, {50, 40}, 10);
    EXPECT_FALSE(tool.shapeEditing().autoShape());
    EXPECT_EQ(layer->shapes.size(), 2u);
    EXPECT_EQ(lastStepName(), "action.vector_brush_stroke");
    const std::vector<PathControlPoint>& line = layer->shapes[0].path.subpaths.at(0).controlPoints;
    ASSERT_EQ(line.size(), 2u);
    EXPECT_NEAR(line[0].position.y, line[1].position.y, 1.5f) << "straight";
}

TEST_F(VectorBrushInputTest, TheLineEraserDragTrimsBetweenCrossings) {
    const auto layer = addSquare(clip(), *drawing, "vector");
    layer->shapes = {lineShape({10, 50}, {130, 50}), lineShape({40, 10}, {40, 90}), lineShape({80, 10}, {80, 90})};
    pen(ToolType::eraser, layer->id());
    // World (60, 20) to (60, 80).
    drag({30, 10}, {30, 40}, 12);
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(lastStepName(), "action.vector_eraser_stroke");
    ASSERT_EQ(layer->shapes.size(), 3u);
    EXPECT_EQ(layer->shapes[0].path.subpaths.size(), 2u);
    pemlark::undo(ed());
    EXPECT_EQ(layer->shapes[0].path.subpaths.size(), 1u);
}

}  // namespace
}  // namespace pemlark
