// The editor screen of a real project on a real window under a virtual X server, driven by
// xdotool as a user would: the fill, selection and path tools chosen from the tool toolbar, a
// click that fills, an outline drawn and closed by a tap on its start, clicks that draw a path;
// each one undo step, and Ctrl+Z takes the last one back; then an ellipse chosen from the path
// tool's mode list and dragged out; two selected layers dragged together with the transform tool.
// Pictures of each step in light and dark.
#include "tests/ui/EditorWindowTestSupport.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/tools/path/PathTool.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/window/InteractiveWindow.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/testkit/ui/WindowOnDisplay.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

class EditorToolsWindowTest : public EditorWindowFixture {
protected:
    EditorToolsWindowTest() : EditorWindowFixture("tools", SIZE, "editor-tools-") {}
    void click(graphics::Point p) {
        xdotool("mousemove --sync " + windowArgument() + coordinates(p) + " mousedown 1");
        xdotool("mouseup 1");
    }
    // Presses at the first point, moves through the others in steps and lets go at the last.
    // A move to where the pointer is already is left out: xdotool's --sync would wait for it.
    void drag(const std::vector<graphics::Point>& points) {
        std::string at = coordinates(points.front());
        xdotool("mousemove --sync " + windowArgument() + at + " mousedown 1");
        for (size_t i = 1; i < points.size(); ++i) {
            const graphics::Point from = points[i - 1], to = points[i];
            for (int k = 1; k <= 6; ++k) {
                const double t = k / 6.0;
                const std::string next = coordinates({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
                if (next == at) continue;
                at = next;
                xdotool("mousemove --sync " + windowArgument() + at);
            }
        }
        xdotool("mouseup 1");
    }
    void clickCentreOf(const ui::View& view) {
        const graphics::Rect bounds = view.bounds();
        click(view.convertToView(graphics::Point{bounds.size.width / 2, bounds.size.height / 2}, nullptr));
    }
    // Presses the toolbar button of the tool's accessibility identifier.
    void choose(const std::string& tool) {
        const ui::View* button = find("editor/tool/" + tool);
        ASSERT_TRUE(button) << tool;
        clickCentreOf(*button);
    }
    // The buttons of the running tool's controls in the top toolbar, left to right.
    [[nodiscard]] std::vector<ui::View*> toolControlButtons() const {
        std::vector<ui::View*> found;
        const std::function<void(ui::View&)> walk = [&](ui::View& v) {
            if (v.accessibilityIdentifier() == "expandingToolbar.button" && !v.isHidden()) found.push_back(&v);
            for (const auto& child : v.subviews()) walk(*child);
        };
        if (ui::View* bar = find("editor/topToolbar")) walk(*bar);
        std::sort(found.begin(), found.end(), [](ui::View* a, ui::View* b) {
            return a->convertToView(graphics::Point{0, 0}, nullptr).x < b->convertToView(graphics::Point{0, 0}, nullptr).x;
        });
        return found;
    }
    [[nodiscard]] graphics::Point onCanvas(double fx, double fy) const {
        return {SIZE.width * fx, SIZE.height * fy};
    }
    void ctrlZ() { xdotool("key " + windowArgument() + "ctrl+z"); }
    // Pixels of the window's picture darker than mid-grey in the rectangle between the corners.
    [[nodiscard]] int darkPixels(graphics::Point from, graphics::Point to) const {
        window->update();
        const image::Image shot = window->snapshot();
        const double scale = double(shot.width) / SIZE.width;
        int dark = 0;
        for (int64_t y = std::lround(from.y * scale); y < std::lround(to.y * scale); ++y)
            for (int64_t x = std::lround(from.x * scale); x < std::lround(to.x * scale); ++x) {
                const auto* p = reinterpret_cast<const uint8_t*>(shot.pixels.data()) + (y * shot.width + x) * 4;
                dark += (int(p[0]) + p[1] + p[2]) < 3 * 128;
            }
        return dark;
    }
    [[nodiscard]] size_t steps() const { return history().undoStack().size(); }
    [[nodiscard]] HistoryManager& history() const { return *screen->editContext()->history; }
    [[nodiscard]] std::string lastStep() const {
        return steps() ? HistoryManager::getEditName(history().undoStack().back()) : std::string();
    }

    static constexpr graphics::Size SIZE{900, 640};
};

TEST_F(EditorToolsWindowTest, XdotoolFillsSelectsAndDrawsAPathOneStepEachAndCtrlZUndoes) {
    [[maybe_unused]] const ui::test::SystemLibraryAllocations untracked;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    test::useProgramLook();
    ASSERT_TRUE(openOnDisplay());

    choose("fill");
    ASSERT_EQ(ed().activeTool() ? std::optional(ed().activeTool()->type()) : std::nullopt, ToolType::fill);
    size_t before = steps();
    click(onCanvas(0.5, 0.5));
    turn(10);
    picture("1-filled");
    ASSERT_EQ(steps(), before + 1) << "a click fills";
    EXPECT_EQ(lastStep(), "action.layer_fill");
    ctrlZ();
    EXPECT_EQ(steps(), before) << "Ctrl+Z takes the fill back";

    choose("selection");
    ASSERT_EQ(ed().activeTool()->type(), ToolType::selection);
    before = steps();
    // The tool starts drawing outlines that stay open until their start is tapped. A stylus's
    // samples start with its first move: the first is a short one, as a pen's.
    const graphics::Point start = onCanvas(0.4, 0.35);
    drag({start, {start.x + 2, start.y + 1}, onCanvas(0.65, 0.45), onCanvas(0.45, 0.7)});
    turn(10);
    picture("2-outlined");
    click(start);
    turn(10);
    picture("3-selected");
    EXPECT_EQ(steps(), before + 1) << "the outline and its closing are one step";
    ASSERT_TRUE(selection(ed()));
    EXPECT_EQ(selection(ed())->areas.size(), 1u);
    EXPECT_GT(darkPixels(onCanvas(0.38, 0.33), onCanvas(0.67, 0.72)), 100) << "the closed area's outline is drawn";
    ctrlZ();
    EXPECT_EQ(steps(), before);
    EXPECT_TRUE(!selection(ed()) || selection(ed())->areas.empty()) << "Ctrl+Z takes the area back";

    choose("path");
    ASSERT_EQ(ed().activeTool()->type(), ToolType::path);
    before = steps();
    click(onCanvas(0.4, 0.5));
    click(onCanvas(0.6, 0.45));
    click(onCanvas(0.55, 0.65));
    turn(10);
    picture("4-path");
    ASSERT_EQ(steps(), before + 3) << "each click one point";
    EXPECT_EQ(lastStep(), "action.layer_path");
    ASSERT_TRUE(ed().selectedLayer());
    const auto layer = std::dynamic_pointer_cast<PathLayer>(ed().layerResolver()->getLayer(*ed().selectedLayer()));
    ASSERT_TRUE(layer) << "the path went into a new path layer";
    ASSERT_EQ(layer->path.subpaths.size(), 1u);
    EXPECT_EQ(layer->path.subpaths[0].controlPoints.size(), 3u);
    ctrlZ();
    EXPECT_EQ(steps(), before + 2);
    EXPECT_EQ(layer->path.subpaths[0].controlPoints.size(), 2u) << "Ctrl+Z takes the last point back";

    // The draw-mode dropdown, the second of the path tool's controls, lists the modes; an
    // ellipse chosen there stretches from a drag, in a layer of its own.
    const std::vector<ui::View*> controls = toolControlButtons();
    ASSERT_EQ(controls.size(), 2u) << "snapping and the draw mode";
    clickCentreOf(*controls[1]);
    turn(10);
    picture("5-modes");
    const ui::View* ellipse = find("actions." + localized("tools.path.modes.ellipse"));
    ASSERT_TRUE(ellipse) << "the popover lists the ellipse";
    clickCentreOf(*ellipse);
    turn(10);
    const auto* tool = dynamic_cast<PathTool*>(ed().activeTool().get());
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->state().mode, PathToolState::DrawMode::ellipse);
    before = steps();
    drag({onCanvas(0.3, 0.3), onCanvas(0.4, 0.5)});
    turn(10);
    picture("6-ellipse");
    EXPECT_EQ(steps(), before + 1) << "the drag is one step";
    const auto shape = std::dynamic_pointer_cast<PathLayer>(ed().layerResolver()->getLayer(*ed().selectedLayer()));
    ASSERT_TRUE(shape);
    EXPECT_NE(shape, layer) << "a shape goes into a new layer";
    ASSERT_EQ(shape->path.subpaths.size(), 1u);
    // Stretched from the press to the last move: 90 by 128 points on the screen.
    Float2 low{1e9f, 1e9f}, high{-1e9f, -1e9f};
    for (const auto& point : shape->path.subpaths[0].controlPoints) {
        low = {std::min(low.x, point.position.x), std::min(low.y, point.position.y)};
        high = {std::max(high.x, point.position.x), std::max(high.y, point.position.y)};
    }
    ASSERT_GT(high.y - low.y, 0);
    EXPECT_NEAR((high.x - low.x) / (high.y - low.y), 90.0 / 128.0, 0.03);
    window->setRootViewController(nullptr);
}

TEST_F(EditorToolsWindowTest, XdotoolDragsTwoSelectedLayersTogetherInOneStep) {
    [[maybe_unused]] const ui::test::SystemLibraryAllocations untracked;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    test::useProgramLook();
    ASSERT_TRUE(openOnDisplay());

    // Two red squares in the drawing at the current frame, both selected.
    AnimationEditor& ae = animationEditor();
    AnimationClip& clip = *ae.currentClip();
    ProjectEditState& state = ae.mutableEditState();
    ASSERT_TRUE(state.selectedAnimationLayer);
    const auto timeline = std::dynamic_pointer_cast<StandardAnimationLayer>(clip.layers[*state.selectedAnimationLayer]);
    ASSERT_TRUE(timeline);
    std::shared_ptr<AnimationDrawing> drawing = exposedDrawing(ae, *timeline, state.currentFrame);
    if (!drawing) drawing = addDrawingAtCurrentFrame(ae, timeline->id(), nullptr);
    ASSERT_TRUE(drawing);
    std::vector<std::shared_ptr<VectorLayer>> squares;
    for (const Rect& r : {Rect(200, 150, 80, 60), Rect(340, 240, 60, 60)}) {
        auto layer = std::make_shared<VectorLayer>(GUID("square" + std::to_string(squares.size())));
        Path p;
        p.subpaths.push_back({{{r.origin, {}, {}},
                               {r.origin + Float2{r.size.x, 0}, {}, {}},
                               {r.origin + r.size, {}, {}},
                               {r.origin + Float2{0, r.size.y}, {}, {}}},
                              true});
        VectorLayerShape shape;
        shape.path = std::move(p);
        shape.fill = Fill::color({1, 0, 0, 1});
        layer->shapes.push_back(std::move(shape));
        drawing->add(*layer);
        clip.layers.add(layer);
        clip.markLayerAsAdded(layer->id());
        squares.push_back(layer);
    }
    clip.markDrawingAsUpdated(drawing->id());
    state.selectedDrawingLayer = squares[0]->id();
    state.secondarySelectedDrawingLayers = {squares[1]->id()};
    ed().setSelectedLayer(squares[0]->id());
    setSnappingEnabled(ed(), false);
    choose("pointer");
    turn(10);
    ASSERT_TRUE(ed().activeTool() && ed().activeTool()->type() == ToolType::transform);
    const auto& tool = dynamic_cast<TransformTool&>(*ed().activeTool());
    ASSERT_TRUE(tool.currentSubTool());
    ASSERT_EQ(tool.currentSubTool()->type(), TransformSubToolType::multiLayer);
    picture("7-two-layers");

    // From the box's centre, between the squares and away from its handles, 60 by 40 points.
    Canvas& canvas = *ed().canvas();
    const auto toWindow = [&](Float2 world) {
        const Float2 s = canvas.canvasToScreen() * (canvas.worldToCanvas() * world);
        return canvas.view()->convertToView(graphics::Point{s.x, s.y}, nullptr);
    };
    const graphics::Point from = toWindow({300, 225});
    const graphics::Point to{from.x + 60, from.y + 40};
    const size_t before = steps();
    drag({from, {from.x + 3, from.y + 2}, to});
    turn(10);
    picture("8-two-layers-moved");
    EXPECT_EQ(steps(), before + 1) << "one step for both";
    EXPECT_EQ(lastStep(), "action.layer_transform");
    const Float2 moved = squares[0]->transform.position;
    EXPECT_GT(moved.x, 1);
    EXPECT_GT(moved.y, 1);
    EXPECT_EQ(squares[1]->transform.position, moved) << "both moved by one delta";
    EXPECT_EQ(squares[0]->transform.scale, (Float2{1, 1})) << "moved, not scaled";
    ctrlZ();
    EXPECT_EQ(steps(), before);
    for (const auto& square : squares) EXPECT_EQ(square->transform.position, (Float2{0, 0})) << "Ctrl+Z takes both back";
    window->setRootViewController(nullptr);
}

}  // namespace
}  // namespace pemlark::editorscreentest
