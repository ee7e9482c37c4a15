// The path tool on a real editor: taps and drags (driven as the recognisers deliver them) draw
// freehand points and preset shapes into new or selected path layers as one "action.layer_path"
// step each; insertion on a segment, deletion, opening and closing through the gizmo's answers
// with the per-point channels following their points; a point's menu left open while the points
// change under it; clearing a layer's selected points; and the colours the picker edits through
// the tool.
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Clear.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/ColorPickerProxy.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorColorPicker.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/keyframes/KeyframeValue.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/tools/path/PathTool.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "tests/tools/DragStates.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace pemlark::test {
namespace {

using DrawMode = PathToolState::DrawMode;

// The tests share one rhythm: pathLayerOf() and keyPoint() prepare a layer, use() starts the tool
// on it, tap(), drag() or a direct call on the tool edits it, and the layer's path, its channels,
// the point selection and the undo stack are read back. Points are written in world space and
// turned into screen points on their way to the tool's touch handlers. Point selections are mostly
// set after use(), because starting the tool drops a selection of one point.
class PathToolFixture : public PixelTextureFixture {
protected:
    // Snapping could shift a point away from where it was tapped, and the expected positions are
    // compared to within 0.01, so it is switched off here.
    void SetUp() override {
        PixelTextureFixture::SetUp();
        selectPaintDrawing();
        setSnappingEnabled(ed(), false);
    }
    // The options go in after the tool is chosen, because the tool object is fetched from the
    // editor by type; the refresh comes last so that it runs with both the layer and the options
    // in place.
    PathTool& use(PathToolState options = {}, const std::optional<GUID>& layer = std::nullopt) {
        chooseTool(ToolType::path, layer);
        PathTool& tool = ed().toolOf<PathTool>(ToolType::path);
        tool.setState(options);
        ed().refresh();
        return tool;
    }
    // Sets three options and leaves the rest of the state at its defaults. Subpaths are off unless
    // asked for, which decides whether a tap away from the path may stay in the layer.
    static PathToolState mode(DrawMode m, bool addSubpaths = false, bool groups = false) {
        PathToolState s;
        s.mode = m;
        s.addSubpathsInFreehandMode = addSubpaths;
        s.createVectorGroups = groups;
        return s;
    }
    // The transforms apply from right to left, world to canvas and then canvas to screen. The
    // tool's distances, such as the 10 points of a drag, are measured in this space, not in world
    // units.
    [[nodiscard]] Float2 screenOf(Float2 world) const { return canvas->canvasToScreen() * canvas->worldToCanvas() * world; }
    // A tap at a world point.
    void tap(PathTool& tool, Float2 world) {
        // No edit group is opened around a tap, unlike a drag: the one step per tap that the tests
        // count has to come from the tool itself.
        tool.handleTap(screenOf(world));
        ed().refresh();
    }
    // A drag through world points as one edit group, as the drag recogniser brackets it.
    void drag(PathTool& tool, const std::vector<Float2>& points, bool secondFinger = false, bool cancel = false) {
        // The group is opened before the first touch and closed after the last, so everything
        // between can end up as one undo step. It is closed after a cancelled touch too, which
        // must then leave no step behind.
        history().beginEdits();
        tool.handleTouch(BEGAN, secondFinger, screenOf(points.front()));
        // The last point is sent twice, as a change and then as the end: {a, b} gives began a,
        // changed b, ended b. A single point gives just began and ended, and an empty list is not
        // allowed because front() is read.
        for (size_t i = 1; i < points.size(); ++i) tool.handleTouch(CHANGED, secondFinger, screenOf(points[i]));
        tool.handleTouch(cancel ? ContinuousInputState::cancelled : ENDED, secondFinger, screenOf(points.back()));
        history().endEdits();
        ed().refresh();
    }
    // Null when no layer is selected, so tests assert the result before they look into it.
    [[nodiscard]] std::shared_ptr<PathLayer> selectedPath() const {
        return ed().selectedLayer() ? layerAs<PathLayer>(clip().layers[*ed().selectedLayer()]) : nullptr;
    }
    [[nodiscard]] size_t steps() const { return history().undoStack().size(); }
    // Gives an empty string for an empty stack, where back() would be undefined behaviour.
    [[nodiscard]] std::string lastStepName() const {
        return history().undoStack().empty() ? std::string() : HistoryManager::getEditName(history().undoStack().back());
    }
    // Each axis is checked by itself, so the tolerance is per coordinate and not a distance. It
    // serves for sizes and tangents as well as positions.
    static void expectNear(Float2 a, Float2 b, float tolerance = 0.01f) {
        EXPECT_NEAR(a.x, b.x, tolerance);
        EXPECT_NEAR(a.y, b.y, tolerance);
    }
    // A path layer of the drawing holding the path.
    std::shared_ptr<PathLayer> pathLayerOf(const std::string& id, Path path) {
        // The path is written straight into the layer, not drawn with the tool. Callers pass a
        // copy and keep their own, which lets them compare the layer with the original after an
        // undo or a refusal.
        auto layer = contentLayer<PathLayer>(id);
        layer->path = std::move(path);
        return layer;
    }
    // Both tangents of each point are zero, so the segments are straight.
    static Path::Subpath line(std::vector<Float2> points, bool closed = false) {
        Path::Subpath s;
        for (const Float2 p : points) s.controlPoints.push_back({p, {}, {}});
        s.closed = closed;
        return s;
    }
    // A keyframe of point (i, j) at its own place, so that the evaluated path is the stored one.
    static void keyPoint(PathLayer& layer, int64_t i, int64_t j) {
        // Reads the point from the layer, so the path must already be set and (i, j) must exist in
        // it; i is the subpath and j the point within it.
        const PathControlPoint point = layer.path.subpaths[size_t(i)].controlPoints[size_t(j)];
        // Data that is already there is kept, so several points of one layer can be keyed by
        // repeated calls.
        if (!layer.keyframes) layer.keyframes = KeyframeData{};
        KeyframeChannelData data;
        data.insertKeyframe(1, EasingCurve::linear(), KeyframeSingleValue{point}, 0);
        layer.keyframes->set(KeyframeChannel::indexChannel2("cp", i, j), data);
    }
    // Reads the x of the channel's first keyframe. Tests give their points different x values, so
    // this number tells which point a channel belongs to after indices have shifted. A missing
    // channel gives nullopt, which also fails a comparison with a number.
    static std::optional<float> keyedX(const BaseLayer& layer, int64_t i, int64_t j) {
        if (!layer.keyframes) return std::nullopt;
        const KeyframeChannelData* data = layer.keyframes->get(KeyframeChannel::indexChannel2("cp", i, j));
        if (!data) return std::nullopt;
        const std::optional<KeyframeSingleValue> v = data->getValue(0);
        return v && v->as<PathControlPoint>() ? std::optional(v->as<PathControlPoint>()->position.x) : std::nullopt;
    }
};

// The first tap makes the layer and its point in a single step. It also selects the new point, and
// that selection is what makes the second tap continue the same subpath as (0, 1) rather than
// start another layer.
TEST_F(PathToolFixture, TapsDrawPointsIntoANewLayerOneStepEach) {
    PathTool& tool = use(mode(DrawMode::freehand));
    const size_t before = steps();
    tap(tool, {20, 20});
    const auto layer = selectedPath();
    ASSERT_TRUE(layer) << "a new path layer is selected";
    ASSERT_EQ(layer->path.subpaths.size(), 1u);
    ASSERT_EQ(layer->path.subpaths[0].controlPoints.size(), 1u);
    expectNear(layer->path.subpaths[0].controlPoints[0].position, {20, 20});
    EXPECT_FALSE(layer->path.subpaths[0].closed);
    EXPECT_EQ(state().selectedPathControlPoints, (PathControlPointIndexSet{{0, 0}}));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastStepName(), "action.layer_path");
    ASSERT_TRUE(tool.pathGizmo() && tool.pathGizmo()->superview()) << "the gizmo shows on the new layer";

    tap(tool, {60, 30});
    ASSERT_EQ(layer->path.subpaths[0].controlPoints.size(), 2u);
    expectNear(layer->path.subpaths[0].controlPoints[1].position, {60, 30});
    EXPECT_EQ(state().selectedPathControlPoints, (PathControlPointIndexSet{{0, 1}}));
    EXPECT_EQ(steps(), before + 2);

    pemlark::undo(ed());
    // The pointer was taken before the undo and still shows its result, so the undo has to change
    // this same layer object and not swap in another.
    EXPECT_EQ(layer->path.subpaths[0].controlPoints.size(), 1u);
    pemlark::undo(ed());
    EXPECT_FALSE(clip().layers[layer->id()]) << "undo removes the layer the first tap made";
}

// With the first point of an open subpath selected, a tap in free space adds its point in front of
// it. Everything stored by index then moves up by one: point (0, 0) becomes (0, 1) and (0, 1)
// becomes (0, 2).
TEST_F(PathToolFixture, ATapOnTheFirstPointPrependsAndShiftsItsChannels) {
    Path path;
    path.subpaths = {line({{10, 10}, {40, 10}})};
    path.cornerRadius.insert_or_assign(Path::ControlPointIndex{0, 1}, 5.0f);
    auto layer = pathLayerOf("p", path);
    keyPoint(*layer, 0, 0);
    keyPoint(*layer, 0, 1);
    PathTool& tool = use(mode(DrawMode::freehand), layer->id());
    // Set after use(), since starting the tool would clear a selection of a single point.
    state().selectedPathControlPoints = {{0, 0}};
    tap(tool, {10, 60});
    EXPECT_EQ(layer->path.cornerRadius, (decltype(path.cornerRadius){{{0, 2}, 5.0f}})) << "radii follow their points";
    ASSERT_EQ(layer->path.subpaths[0].controlPoints.size(), 3u);
    expectNear(layer->path.subpaths[0].controlPoints[0].position, {10, 60});
    EXPECT_EQ(keyedX(*layer, 0, 1), 10.0f) << "the old first point's channel moved with it";
    EXPECT_EQ(keyedX(*layer, 0, 2), 40.0f);
    // Index (0, 0) now names the new point, which has no keyframes; a channel left here would
    // animate the wrong point.
    EXPECT_FALSE(keyedX(*layer, 0, 0));
    EXPECT_EQ(state().selectedPathControlPoints, (PathControlPointIndexSet{{0, 0}}));
}

TEST_F(PathToolFixture, WhereTheNextTapGoes) {
    struct Case {
        const char* label;
        bool closed;
        bool pointSelected;
        bool addSubpaths;
        bool newLayer;
    };
    // In none of these cases is there an open end to continue: either the selected point sits on a
    // closed subpath or no point is selected. The subpath option alone then decides between a new
    // subpath in the same layer and a new layer.
    const Case cases[] = {
        {"a closed subpath's point, subpaths off: a new layer", true, true, false, true},
        {"a closed subpath's point, subpaths on: a new subpath", true, true, true, false},
        {"no point, subpaths off: a new layer", false, false, false, true},
        {"no point, subpaths on: a new subpath", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Path path;
        path.subpaths = {line({{10, 10}, {40, 10}, {40, 40}}, c.closed)};
        // The label goes into the id to keep the layers of the cases apart, as they all live in
        // the same drawing.
        auto layer = pathLayerOf(std::string("where ") + c.label, path);
        PathTool& tool = use(mode(DrawMode::freehand, c.addSubpaths), layer->id());
        state().selectedPathControlPoints.clear();
        if (c.pointSelected) state().selectedPathControlPoints = {{0, 2}};
        // Far from all segments of the triangle, the nearest place on it being (40, 40), so the
        // tap is not taken as an insertion.
        tap(tool, {90, 80});
        ASSERT_TRUE(selectedPath());
        // The tool selects the layer it draws into, so a different selected id means that a new
        // layer was made.
        EXPECT_EQ(selectedPath()->id() != layer->id(), c.newLayer);
        if (!c.newLayer) {
            ASSERT_EQ(layer->path.subpaths.size(), 2u);
            EXPECT_EQ(layer->path.subpaths[1].controlPoints.size(), 1u);
        }
    }
}

TEST_F(PathToolFixture, DraggingAnEndPointPullsItsTangents) {
    PathTool& tool = use(mode(DrawMode::freehand));
    // Points far enough from the segments before them that no drag inserts a point.
    tap(tool, {10, 10});
    const auto layer = selectedPath();
    ASSERT_TRUE(layer);
    // The inverse of the whole view transform turns a screen offset into world units, so the short
    // drag below is 6 screen points long at any zoom.
    const AffineTransform toWorld = (canvas->canvasToScreen() * canvas->worldToCanvas()).inverted();
    const Float2 start = screenOf({100, 80});
    // A drag that starts a new point and stays within 10 screen points: nothing is pulled.
    drag(tool, {{100, 80}, toWorld * (start + Float2{6, 0})});
    // Returns a fresh copy on each call, because every drag changes the path.
    const auto points = [&] { return layer->path.subpaths[0].controlPoints; };
    ASSERT_EQ(points().size(), 2u);
    EXPECT_EQ(points()[1].outControl, Float2::zero);
    // Beyond 10 points: both tangents, symmetrically.
    drag(tool, {{10, 80}, {40, 110}});
    ASSERT_EQ(points().size(), 3u);
    // Tangents are stored relative to their point: from (10, 80) to (40, 110) is (30, 30), and the
    // incoming side is its mirror image.
    expectNear(points()[2].outControl, {30, 30});
    expectNear(points()[2].inControl, {-30, -30});
    // With a second finger only the dragged side moves.
    drag(tool, {{100, 120}, {110, 140}}, true);
    ASSERT_EQ(points().size(), 4u);
    // The drag from (100, 120) to (110, 140) gives (10, 20) on the outgoing side, while the
    // incoming one keeps its zero.
    expectNear(points()[3].outControl, {10, 20});
    EXPECT_EQ(points()[3].inControl, Float2::zero);
}

TEST_F(PathToolFixture, ShapesStretchFromTheirPresets) {
    struct Case {
        const char* label;
        std::vector<Float2> drag;
        bool secondFinger;
        Rect bounds;  // of the control points, in world space
    };
    // The plain drag gives 80 - 30 by 50 - 30, that is 50 by 20. In the one-axis case the last
    // move to (90, 30) has no height, so the 50 by 20 of the move before it stands. With a second
    // finger the square's diagonal is as long as the drag: the root of 50² + 20² is 53.85, and
    // divided by the root of 2 that gives a side of 38.0789.
    const Case cases[] = {
        {"a tap: the preset's own size", {{30, 30}}, false, Rect(30, 30, 100, 100)},
        {"a drag: scaled to it", {{30, 30}, {80, 50}}, false, Rect(30, 30, 50, 20)},
        {"towards negative x: mirrored", {{30, 30}, {10, 50}}, false, Rect(10, 30, 20, 20)},
        {"along one axis only: the last size stays", {{30, 30}, {80, 50}, {90, 30}}, false, Rect(30, 30, 50, 20)},
        {"a second finger: square", {{30, 30}, {80, 50}}, true, Rect(30, 30, 38.0789f, 38.0789f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // With the previous case's layer deselected, each shape goes into a layer of its own.
        ed().setSelectedLayer(std::nullopt);
        PathTool& tool = use(mode(DrawMode::rect));
        // A single point goes through the tap handler, which has no drag to take a size from; the
        // preset's own size applies.
        if (c.drag.size() == 1) tap(tool, c.drag[0]);
        else drag(tool, c.drag, c.secondFinger);
        const auto layer = selectedPath();
        ASSERT_TRUE(layer);
        // The pivot moves to the shape's centre at the end; the shape stays where it was drawn.
        Path placed = layer->path;
        // The path's points are in the layer's space, and moving the pivot changes them together
        // with the transform. Only with the transform applied can they be compared with the world
        // rectangles.
        placed.transformInPlace(layer->transform.getAffineTransform());
        const Rect b = placed.calculateControlPointBounds();
        expectNear(b.origin, c.bounds.origin, 0.01f);
        expectNear(b.size, c.bounds.size, 0.01f);
        EXPECT_TRUE(state().selectedPathControlPoints.empty()) << "a finished shape selects no point";
    }
}

TEST_F(PathToolFixture, TheRoundedRectanglesRadiiScaleWithIt) {
    PathTool& tool = use(mode(DrawMode::roundedRect));
    // The drag is as wide as it is high, so both axes scale alike and the four radii have one
    // expected value: 7.5, which is 15 % of the side of 50.
    drag(tool, {{0, 0}, {50, 50}});
    const auto layer = selectedPath();
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->path.cornerRadius.size(), 4u);
    for (const auto& [index, radius] : layer->path.cornerRadius) EXPECT_NEAR(radius, 7.5f, 0.01f);
}

TEST_F(PathToolFixture, ALockedLayerRefusesAndAHiddenOneTakesPointsWithoutTheGizmo) {
    Path path;
    path.subpaths = {line({{10, 10}, {40, 10}})};
    auto locked = pathLayerOf("locked", path);
    locked->locked = true;
    // Subpaths are allowed here, so without the lock the tap would add a second subpath to this
    // very layer, as it does to the hidden one below.
    PathTool& tool = use(mode(DrawMode::freehand, true), locked->id());
    const size_t before = steps();
    tap(tool, {70, 70});
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(locked->path, path);
    // A refusal must not leave an edit open either, or later edits would fall into it.
    EXPECT_FALSE(history().currentEditContext());

    auto hidden = pathLayerOf("hidden", path);
    hidden->visible = false;
    PathTool& again = use(mode(DrawMode::freehand, true), hidden->id());
    // The gizmo may not exist at all or may exist outside the view tree; both count as not shown.
    EXPECT_FALSE(again.pathGizmo() && again.pathGizmo()->superview()) << "no gizmo on a hidden layer";
    tap(again, {70, 70});
    EXPECT_EQ(hidden->path.subpaths.size(), 2u) << "but it may be drawn on";
}

TEST_F(PathToolFixture, ACancelledDragRollsBackEvenTheNewLayer) {
    PathTool& tool = use(mode(DrawMode::rect));
    // A copy of the drawing's layer list, so that a layer added during the drag and not removed
    // again would show up as a difference.
    const auto layersBefore = clip().drawings[drawing->id()]->layers;
    const size_t before = steps();
    drag(tool, {{10, 10}, {40, 40}}, false, true);
    EXPECT_EQ(clip().drawings[drawing->id()]->layers, layersBefore);
    EXPECT_EQ(steps(), before);
    // The cancelled touch also has to reset the tool's own drag state, not just the document.
    EXPECT_FALSE(tool.isDuringTouchAndDrag());
}

TEST_F(PathToolFixture, LeavingTheToolTakesItsPartsAway) {
    Path path;
    path.subpaths = {line({{10, 10}, {40, 10}})};
    auto layer = pathLayerOf("p", path);
    PathTool& tool = use(mode(DrawMode::freehand), layer->id());
    ASSERT_TRUE(tool.pathGizmo()->superview());
    // A set strongDelegate is how these tests recognise that the colour picker is redirected to
    // the layer.
    EXPECT_TRUE(colorSelectionDelegate(ed())->strongDelegate) << "the picker edits the layer's colours";
    ed().setSelectedTool(ToolType::brush);
    // The tool's parts are checked after the refresh that follows the change of tool. The gizmo
    // object itself may live on, but it must have left the view tree.
    ed().refresh();
    EXPECT_FALSE(tool.pathGizmo()->superview());
    // A recogniser that stayed on its view would go on delivering touches to a tool that is no
    // longer selected.
    EXPECT_FALSE(tool.tapRec()->view());
    EXPECT_FALSE(tool.dragRec()->view());
    EXPECT_FALSE(tool.secondTouchRec()->view());
    EXPECT_FALSE(colorSelectionDelegate(ed())->strongDelegate) << "the editor's own colours again";
}

TEST_F(PathToolFixture, StartingKeepsASelectionOfTwoPointsButNotOfOne) {
    Path path;
    path.subpaths = {line({{10, 10}, {40, 10}, {40, 40}})};
    auto layer = pathLayerOf("p", path);
    // Set before use() on purpose, as the start of the tool is what is being tested.
    state().selectedPathControlPoints = {{0, 1}};
    (void)use(mode(DrawMode::freehand), layer->id());
    EXPECT_TRUE(state().selectedPathControlPoints.empty());
    // Changing to the brush and refreshing makes the second use() a real start of the tool.
    ed().setSelectedTool(ToolType::brush);
    ed().refresh();
    state().selectedPathControlPoints = {{0, 1}, {0, 2}};
    (void)use(mode(DrawMode::freehand), layer->id());
    EXPECT_EQ(state().selectedPathControlPoints.size(), 2u);
}

// ---- insertion and the gizmo's answers ----------------------------------------------------------

TEST_F(PathToolFixture, ATapNearASegmentInsertsAPointThere) {
    Path path;
    path.subpaths = {line({{10, 40}, {90, 40}})};
    auto layer = pathLayerOf("p", path);
    // The point behind the insertion is keyed, since its index is the one that changes, from (0,
    // 1) to (0, 2).
    keyPoint(*layer, 0, 1);
    PathTool& tool = use(mode(DrawMode::freehand), layer->id());
    tap(tool, {50, 42});
    const auto& points = layer->path.subpaths[0].controlPoints;
    ASSERT_EQ(points.size(), 3u);
    // The first place along the segment within 14 screen points of the tap.
    const float reach = (canvas->canvasToScreen() * canvas->worldToCanvas()).inverted().transformedLength(14.0f);
    // The new point lies on the segment, not under the finger. Its x is only bounded, by the reach
    // and by the segment's start.
    EXPECT_NEAR(points[1].position.y, 40, 0.01f);
    EXPECT_LT(std::hypot(points[1].position.x - 50, points[1].position.y - 42), reach);
    EXPECT_GT(points[1].position.x, 10);
    EXPECT_EQ(points[1].inControl, Float2::zero) << "a straight segment gives no tangents";
    EXPECT_EQ(points[0].outControl, Float2::zero);
    EXPECT_EQ(keyedX(*layer, 0, 2), 90.0f) << "the later point's channel moved on";
    EXPECT_EQ(state().selectedPathControlPoints, (PathControlPointIndexSet{{0, 1}}));
    EXPECT_EQ(lastStepName(), "action.layer_path");
}

TEST_F(PathToolFixture, InsertingIntoACurveKeepsItsShape) {
    Path path;
    Path::Subpath s;
    s.controlPoints = {{{0, 0}, {}, {30, 0}}, {{90, 60}, {0, -30}, {}}};
    path.subpaths = {s};
    // No layer is needed: insertControlPoint() takes the path and both transforms as arguments and
    // hands back the changed path, or nothing when no segment is close enough.
    PathTool& tool = use(mode(DrawMode::freehand));
    // The same curve with absolute control points: the second point (90, 60) plus its incoming
    // tangent (0, -30) gives (90, 30).
    const CubicBezier curve({0, 0}, {30, 0}, {90, 30}, {90, 60});
    const AffineTransform layerToScreen = canvas->canvasToScreen() * canvas->worldToCanvas();
    // The curve's middle is (56.25, 18.75). It is passed in the layer's space without conversion,
    // unlike the screen points of a tap.
    const auto insertion = tool.insertControlPoint(path, layerToScreen.inverted(), layerToScreen, curve.point(0.5f));
    ASSERT_TRUE(insertion);
    const auto& points = insertion->path.subpaths[0].controlPoints;
    ASSERT_EQ(points.size(), 3u);
    // Rebuilds each half from the new path, adding the relative tangents back to their points as
    // above.
    const CubicBezier first(points[0].position, points[0].position + points[0].outControl,
                            points[1].position + points[1].inControl, points[1].position);
    const CubicBezier second(points[1].position, points[1].position + points[1].outControl,
                             points[2].position + points[2].inControl, points[2].position);
    // Points of the two halves lie on the original curve, up to what the 1 % margins at the
    // segment's ends change.
    for (const float t : {0.1f, 0.5f, 0.9f}) {
        const Float2 a = first.point(t), b = second.point(t);
        float bestA = 1e9f, bestB = 1e9f;
        // Finds the distance to the original curve by brute force over 1001 samples. Neighbouring
        // samples are at most about 0.2 apart, which is fine enough for the limit of 1.
        for (int k = 0; k <= 1000; ++k) {
            const Float2 p = curve.point(float(k) / 1000);
            bestA = std::min(bestA, std::hypot(p.x - a.x, p.y - a.y));
            bestB = std::min(bestB, std::hypot(p.x - b.x, p.y - b.y));
        }
        EXPECT_LT(bestA, 1.0f);
        EXPECT_LT(bestB, 1.0f);
    }
    EXPECT_FALSE(tool.insertControlPoint(path, layerToScreen.inverted(), layerToScreen, {10, 60})) << "far from the curve";
}

TEST_F(PathToolFixture, RoundedCornersAreNotSplit) {
    Path path;
    path.subpaths = {line({{0, 0}, {100, 0}, {100, 100}})};
    // At a right angle a rounding of radius 30 takes up 30 units of each side, so the first
    // segment is straight only from x 0 to 70. The tap at 90 falls into the arc and the one at 40
    // on the straight part.
    path.cornerRadius.insert_or_assign(Path::ControlPointIndex{0, 1}, 30.0f);
    PathTool& tool = use(mode(DrawMode::freehand));
    const AffineTransform layerToScreen = canvas->canvasToScreen() * canvas->worldToCanvas();
    EXPECT_FALSE(tool.insertControlPoint(path, layerToScreen.inverted(), layerToScreen, {90, 0})) << "inside the rounded part";
    EXPECT_TRUE(tool.insertControlPoint(path, layerToScreen.inverted(), layerToScreen, {40, 0}));
}

TEST_F(PathToolFixture, DeletingPointsOpensAndRemovesSubpathsWithTheirChannels) {
    Path path;
    path.subpaths = {line({{10, 10}, {40, 10}}, true), line({{50, 50}, {60, 60}})};
    auto layer = pathLayerOf("p", path);
    keyPoint(*layer, 1, 0);
    PathTool& tool = use(mode(DrawMode::freehand), layer->id());
    // Leaves one point in the closed subpath, which cannot form a loop, so the closed flag has to
    // go with the deleted point.
    tool.deleteControlPoint(0, 1);
    ASSERT_EQ(layer->path.subpaths[0].controlPoints.size(), 1u);
    EXPECT_FALSE(layer->path.subpaths[0].closed) << "a closed subpath of one point opens";
    // Removing the subpath's last point removes the subpath, and the one after it moves from index
    // 1 to 0. Its keyed point therefore goes from (1, 0) to (0, 0).
    tool.deleteControlPoint(0, 0);
    ASSERT_EQ(layer->path.subpaths.size(), 1u) << "the emptied subpath goes";
    EXPECT_EQ(keyedX(*layer, 0, 0), 50.0f) << "the later subpath's channels renumber";
    // Each deletion is a step of its own, so two undos are needed; they must restore the closed
    // flag and the channel's old index along with the points.
    pemlark::undo(ed());
    pemlark::undo(ed());
    EXPECT_EQ(layer->path, path);
    EXPECT_EQ(keyedX(*layer, 1, 0), 50.0f);
}

TEST_F(PathToolFixture, OpeningAClosedSubpathRotatesItsPointsAndChannels) {
    Path path;
    path.subpaths = {line({{10, 10}, {40, 10}, {40, 40}, {10, 40}}, true)};
    auto layer = pathLayerOf("p", path);
    keyPoint(*layer, 0, 2);
    PathTool& tool = use(mode(DrawMode::freehand), layer->id());
    state().selectedPathControlPoints = {{0, 2}};
    ASSERT_TRUE(tool.canOpenPath(0, 2));
    // Opened at index 2, the order 0, 1, 2, 3 becomes 2, 3, 0, 1: the subpath runs from (40, 40)
    // round to (40, 10). No point is duplicated, and the channel and the selection move from (0,
    // 2) to (0, 0).
    tool.openPath(0, 2);
    const Path::Subpath sub = layer->path.subpaths[0];
    EXPECT_FALSE(sub.closed);
    // The points rotate so that the opened one comes first (the path's own rule).
    ASSERT_EQ(sub.controlPoints.size(), 4u);
    expectNear(sub.controlPoints.front().position, {40, 40});
    expectNear(sub.controlPoints.back().position, {40, 10});
    EXPECT_EQ(keyedX(*layer, 0, 0), 40.0f) << "the point's channels follow it to index 0";
    EXPECT_EQ(state().selectedPathControlPoints, (PathControlPointIndexSet{{0, 0}}));
}

TEST_F(PathToolFixture, TappingTheFirstPointAfterTheLastClosesTheSubpath) {
    Path path;
    path.subpaths = {line({{10, 10}, {40, 10}, {40, 40}})};
    auto layer = pathLayerOf("p", path);
    PathTool& tool = use(mode(DrawMode::freehand), layer->id());
    ASSERT_TRUE(tool.pathGizmo());
    // With one subpath the handles are in the order of its points. These references own nothing,
    // so the gizmo must keep the same handles alive through the three taps below.
    GizmoHandle& first = *tool.pathGizmo()->handles()[0];
    GizmoHandle& last = *tool.pathGizmo()->handles()[2];
    EXPECT_FALSE(tool.didTapControlPoint(first)) << "from no selection it only selects";
    EXPECT_FALSE(layer->path.subpaths[0].closed);
    // This tap selects the last point, and that makes the next tap on the first point a closing
    // one. The return value tells the two apart: true when the tap closed the subpath, false when
    // it merely selected.
    EXPECT_FALSE(tool.didTapControlPoint(last));
    EXPECT_TRUE(tool.didTapControlPoint(first));
    EXPECT_TRUE(layer->path.subpaths[0].closed);
}

TEST_F(PathToolFixture, MovingAPointOfALayerKeyedAsAWholeWritesAKeyframe) {
    Path path;
    path.subpaths = {line({{10, 10}, {40, 10}})};
    auto layer = pathLayerOf("p", path);
    layer->keyframes = KeyframeData{};
    KeyframeChannelData whole;
    // One keyframe holds the complete path, in contrast to keyPoint(), which gives a single point
    // its own channel.
    whole.insertKeyframe(1, EasingCurve::linear(), KeyframeSingleValue{path}, 0);
    layer->keyframes->set(KeyframeChannel::channel("lcp"), whole);
    PathTool& tool = use(mode(DrawMode::freehand), layer->id());
    // Began and ended together make a complete edit in one call, moving point (0, 1) to (70, 70)
    // with zero tangents.
    tool.updateControlPoint(ContinuousInputState::began | ContinuousInputState::ended, 0, 1, {70, 70}, {}, {});
    const KeyframeChannelData* channel = layer->keyframes->get(KeyframeChannel::channel("lcp"));
    ASSERT_TRUE(channel);
    EXPECT_GE(channel->count(), 1);
    bool moved = false;
    // The new position is looked for in all keyframes, so the test does not depend on whether the
    // edit changed the existing one or added another.
    for (int64_t k = 0; k < channel->count(); ++k)
        if (const auto v = channel->getValue(k); v && v->as<Path>())
            moved = moved || v->as<Path>()->subpaths[0].controlPoints[1].position == Float2{70, 70};
    EXPECT_TRUE(moved);
    EXPECT_EQ(layer->path, path) << "the stored path is not reshaped";
}

TEST_F(PathToolFixture, ClearingSelectedPointsRenumbersTheirChannels) {
    Path path;
    path.subpaths = {line({{10, 10}, {40, 10}, {70, 10}})};
    auto layer = pathLayerOf("p", path);
    keyPoint(*layer, 0, 2);
    (void)use(mode(DrawMode::freehand), layer->id());
    Selection selection;
    // The area spans x 30 to 50 and y 0 to 20, so it holds the middle point (40, 10) and neither
    // of its neighbours.
    selection.areas.push_back(SelectionRect{true, Rect(30, 0, 20, 20)});
    setSelection(ed(), selection);
    state().selectedPathControlPoints = {{0, 1}};
    clearLayer(editor(), ClearLayerAction{layer->id()});
    ASSERT_EQ(layer->path.subpaths[0].controlPoints.size(), 2u);
    EXPECT_EQ(keyedX(*layer, 0, 1), 70.0f) << "the last point's channel follows it";
    EXPECT_FALSE(keyedX(*layer, 0, 2));
}

// ---- a point's menu left open -------------------------------------------------------------------

// A point's menu and its tangent's, opened on the middle point of three and left open while keys
// or another door change the points under it: an undo that takes the point inserted before it
// away (its index now names the next point), a redo that puts it back, the Delete key's clear
// taking the first point, another path layer of the same path chosen, a frame where the point is
// keyed elsewhere. No row acts on any point or layer, and the gizmo's next refresh closes the
// menu; with nothing changed the menu stays and each row is one step.
TEST_F(PathToolFixture, APointsMenuLeftOpenActsOnNothingOnceItsPointChanges) {
    Path path;
    Path::Subpath s;
    // The middle and last points have an incoming tangent, so whichever of them is at index (0, 2)
    // offers a handle for the tangent's menu.
    s.controlPoints = {{{10, 40}, {}, {10, 0}}, {{50, 40}, {-10, 0}, {10, 0}}, {{90, 40}, {-10, 0}, {}}};
    path.subpaths = {s};
    struct Case {
        const char* what;
        bool undoFirst;  // the menu opened after the insertion's undo
        bool acts;
        // Runs while the menu is open, between presenting it and pressing a row.
        std::function<void(PathLayer& layer, PathLayer& other)> change;
    };
    const std::vector<Case> cases{
        {"nothing changed", false, true, [](PathLayer&, PathLayer&) {}},
        {"the insertion before it undone", false, false, [this](PathLayer&, PathLayer&) { pemlark::undo(ed()); }},
        {"the insertion before it redone", true, false, [this](PathLayer&, PathLayer&) { pemlark::redo(ed()); }},
        {"the first point cleared by the Delete key", false, false,
         [this](PathLayer& layer, PathLayer&) {
             Selection selection;
             // Covers the first point at (10, 40) but not the menu's point at (50, 40), whose
             // index drops by one when the first goes.
             selection.areas.push_back(SelectionRect{true, Rect(0, 30, 20, 20)});
             setSelection(ed(), selection);
             state().selectedPathControlPoints = {{0, 0}};
             clearLayer(editor(), ClearLayerAction{layer.id()});
         }},
        {"another layer of the same path chosen", false, false,
         [this](PathLayer&, PathLayer& other) {
             // Both layers start from the same path, so index and position alone cannot be relied
             // on to tell whose point the menu was opened for.
             ed().setSelectedLayer(other.id());
             ed().setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changeDrawingLayer);
         }},
        {"a frame where the point is keyed elsewhere", false, false,
         [this](PathLayer&, PathLayer&) {
             // Two frames on, the point's second keyframe applies and puts it at (50, 70). Its
             // index and the stored path are unchanged; only the evaluated position differs.
             editor().setCurrentFrame(editor().currentFrame() + 2);
             updateClip();
         }},
    };
    // Numbers the layers, as each combination of case and row needs two new ids.
    int made = 0;
    for (const Case& c : cases)
        for (size_t row = 0; row < 7; ++row) {
            SCOPED_TRACE(::testing::Message() << c.what << ", row " << row);
            const std::string n = std::to_string(made++);
            const int64_t at = editor().currentFrame();
            auto layer = pathLayerOf("p" + n, path);
            auto other = pathLayerOf("q" + n, path);
            // The middle point keyed two frames on at another place.
            const int64_t frame = editor().currentLocalFrame().value_or(0);
            layer->keyframes = KeyframeData{};
            KeyframeChannelData keyed;
            // The first keyframe repeats the stored point at the current frame, so the path looks
            // unchanged until the frame moves.
            keyed.insertKeyframe(frame, EasingCurve::linear(), KeyframeSingleValue{s.controlPoints[1]}, 0);
            keyed.insertKeyframe(frame + 2, EasingCurve::linear(),
                                 KeyframeSingleValue{PathControlPoint{{50, 70}, {-10, 0}, {10, 0}}}, 0);
            layer->keyframes->set(KeyframeChannel::indexChannel2("cp", 0, 1), keyed);
            updateClip();
            PathTool& tool = use(mode(DrawMode::freehand), layer->id());
            tap(tool, {30, 42});  // a point inserted before the middle one, which becomes (0, 2)
            ASSERT_EQ(layer->path.subpaths[0].controlPoints.size(), 4u);
            if (c.undoFirst) {
                // Back to three points, with the insertion ready to be redone. Index (0, 2) now
                // means the last point at (90, 40), which is why this case alone has the close
                // row.
                pemlark::undo(ed());
                ed().refresh();
            }
            state().selectedPathControlPoints = {{0, 2}};
            ed().setNeedsRefresh(RefreshFlags::changeToolState);
            ed().refresh();
            const std::shared_ptr<PathGizmo> gizmo = tool.pathGizmo();
            ASSERT_TRUE(gizmo && gizmo->selectedControlHandles() && gizmo->selectedControlHandles()->inControlHandle);
            const auto points = gizmo->makePointPopover(*gizmo->handles()[2]);
            const auto tangent = gizmo->makeTangentPopover(*gizmo->selectedControlHandles()->inControlHandle);
            ASSERT_TRUE(points && tangent);
            // The actions are copied out now, so they can still be run after the menu has closed,
            // as a press already on its way would be.
            std::vector<std::function<void()>> rows;
            for (const ActionsPopover::Group& group : points->actions)
                for (const ActionsPopover::Action& action : group.actions) rows.push_back(action.onPress);
            rows.push_back(tangent->actions.at(0).actions.at(0).onPress);
            // Four point types, close (on the last point only), delete, and the tangent's delete.
            ASSERT_EQ(rows.size(), c.undoFirst ? 7u : 6u);
            if (row >= rows.size()) continue;

            const std::shared_ptr<ui::ViewController> presenter = ed().viewController();
            ASSERT_TRUE(presenter);
            const auto shown = present(*presenter, points, gizmo->handles()[2], std::nullopt, {PopoverArrowDirection::none}, true);
            ASSERT_TRUE(shown && shown->superview());

            c.change(*layer, *other);
            ed().refresh();
            // Runs what the refresh may have queued on the main queue before the menu is checked.
            dispatch::drainMainQueue();
            // A menu that is still being dismissed counts as closed, so the test need not wait for
            // its removal from the view.
            EXPECT_EQ(!shown->superview() || shown->isBeingDismissed(), !c.acts) << "the menu closes";
            // Taken after the change and before the press, so that only the row's own effect is
            // compared.
            const Path before = layer->path, otherBefore = other->path;
            const std::optional<KeyframeData> keysBefore = layer->keyframes, otherKeysBefore = other->keyframes;
            const size_t stepsBefore = steps();
            rows[row]();
            ed().refresh();
            if (c.acts) {
                EXPECT_EQ(steps(), stepsBefore + 1);
            } else {
                EXPECT_EQ(layer->path, before);
                EXPECT_EQ(layer->keyframes, keysBefore);
                EXPECT_EQ(steps(), stepsBefore);
            }
            // Holds in every case, above all when this is the layer now selected: the row must not
            // fall through to the current selection.
            EXPECT_EQ(other->path, otherBefore);
            EXPECT_EQ(other->keyframes, otherKeysBefore);
            // Puts back the frame that one case moves and the area that another selects, so the
            // next round starts from the same state.
            editor().setCurrentFrame(at);
            setSelection(ed(), Selection{});
        }
}

// ---- colours -------------------------------------------------------------------------------------

TEST_F(PathToolFixture, ThePickerEditsTheSelectedPathsStrokeAndFill) {
    Path path;
    path.subpaths = {line({{10, 10}, {40, 10}})};
    auto layer = pathLayerOf("p", path);
    PathTool& tool = use(mode(DrawMode::freehand), layer->id());
    // The proxy is made anew by each refresh that redirects the colours.
    const auto picker = [&]() -> ColorPickerProxy& { return *colorSelectionDelegate(ed()); };
    const RGBAColor red(RGBColor(1, 0, 0), 1);
    const size_t before = steps();
    // A pick that begins and ends in one call is one step. It reaches three places: the layer's
    // stroke, the editor's primary colour and the tool's default style, where stroking is turned
    // on.
    picker().colorPickerDidSelectPrimaryColor({ColorInfo{red, std::nullopt}, ContinuousInputState::began | ContinuousInputState::ended});
    EXPECT_EQ(layer->strokeColor, Fill::color(red));
    EXPECT_EQ(ed().colors().primary, RGBColor(1, 0, 0));
    EXPECT_TRUE(tool.state().defaultPathStyle.stroked);
    EXPECT_EQ(picker().getPrimaryColor().rgba, red);
    EXPECT_EQ(steps(), before + 1);
    pemlark::undo(ed());
    EXPECT_EQ(layer->strokeColor, Fill::color(RGBAColor::clear));

    // A clear stroke turns stroking off; with a filled style the primary colour takes the fill's.
    PathToolState filled = tool.state();
    filled.defaultPathStyle.filled = true;
    tool.setState(filled);
    // Black and blue differ from the picked green, so the assertion below can tell where the new
    // primary colour came from.
    ed().setColors({RGBColor(0, 0, 0), RGBColor(0, 0, 1)});
    // The colour has alpha 0 and so counts as no stroke. Primary then becomes blue, the secondary
    // colour that stands for the fill, and not the green of the pick.
    picker().colorPickerDidSelectPrimaryColor({ColorInfo{RGBAColor(RGBColor(0, 1, 0), 0), std::nullopt},
                                             ContinuousInputState::began | ContinuousInputState::ended});
    EXPECT_FALSE(tool.state().defaultPathStyle.stroked);
    EXPECT_EQ(ed().colors().primary, RGBColor(0, 0, 1));

    // A gradient edits the layer only.
    const Editor::Colors colours = ed().colors();
    GradientFill gradient;
    // The secondary colour edits the fill. This pick carries a gradient and no plain colour, so
    // there is nothing to put into the editor's pair of plain colours.
    picker().colorPickerDidSelectSecondaryColor({ColorInfo{std::nullopt, gradient}, ContinuousInputState::began | ContinuousInputState::ended});
    EXPECT_TRUE(std::holds_alternative<GradientFill>(layer->fill.value));
    EXPECT_EQ(ed().colors(), colours);
}

// The selected layer is the group, not the path, yet the picker's secondary colour has to arrive
// in the fill of the one path layer inside it.
TEST_F(PathToolFixture, AGroupOfOnePathIsEditedThroughIt) {
    Path path;
    path.subpaths = {line({{10, 10}, {40, 10}})};
    auto inner = pathLayerOf("inner", path);
    auto g = group("g", {inner->id()});
    (void)use(mode(DrawMode::freehand), g->id());
    ASSERT_TRUE(colorSelectionDelegate(ed())->strongDelegate);
    const RGBAColor blue(RGBColor(0, 0, 1), 1);
    colorSelectionDelegate(ed())->colorPickerDidSelectSecondaryColor(
        {ColorInfo{blue, std::nullopt}, ContinuousInputState::began | ContinuousInputState::ended});
    EXPECT_EQ(inner->fill, Fill::color(blue));
}

}  // namespace
}  // namespace pemlark::test
