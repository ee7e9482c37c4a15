// Picked-up vector strokes moved by the transform tool on a real editor: region versus
// control-point mode, a filled path layer's moved strokes going to a layer of their own, an
// unfilled one keeping them, a vector layer's shapes split and rebuilt, a vector group with a
// locked child and children placed differently, the selection outline following, the undo
// record of the sub-tool's state, the refresh rules, the clear command, and a seeded run of
// drags undone and redone whose stored layers match at every step.
#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Clear.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/tools/path/PathGizmo.hpp"
#include "engine/tools/transform/PathEditTransformSubTool.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "platform/json/Json.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "tests/tools/TransformToolTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace pemlark::test::pathedit {
namespace {

constexpr float PI = std::numbers::pi_v<float>;

// Checks each axis on its own, so the tolerance bounds x and y separately and not the distance.
// The checks are non-fatal: a test goes on after a miss, and the text in what tells the points of
// a loop apart.
void expectNear(Float2 got, Float2 want, float tolerance, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
}

// A closed square subpath of side s at o.
Path::Subpath squareSubpath(Float2 o, float s) {
    // The corners run o, +x, diagonal, +y, with empty handles, so every edge is straight. The
    // group test lists its wanted corners in this same order.
    return {{{o, {}, {}}, {o + Float2{s, 0}, {}, {}}, {o + Float2{s, s}, {}, {}}, {o + Float2{0, s}, {}, {}}}, true};
}

// One path holding one closed square per origin, in the order given; tests count and index the
// subpaths by that order.
Path squares(const std::vector<Float2>& origins, float side = 10) {
    Path p;
    for (Float2 o : origins) p.subpaths.push_back(squareSubpath(o, side));
    return p;
}

// A rect is an origin and a size, not two corners: {{-2, -2}, {4, 4}} spans -2 to 2 on both axes.
Selection rectSelection(const std::vector<Rect>& rects) {
    Selection s;
    for (const Rect& r : rects) s.areas.push_back(SelectionRect{true, r});
    return s;
}

// The offset is measured from where the strokes were picked up, not from the previous step: a drag
// of moveBy({0, 5}) and then moveBy({0, 20}) ends at 20, not 25.
Transform moveBy(Float2 offset) {
    Transform t;
    t.position = offset;
    return t;
}

// The positions of the path's points, subpath by subpath.
std::vector<Float2> positions(const Path& path) {
    std::vector<Float2> out;
    for (const auto& subpath : path.subpaths)
        for (const auto& point : subpath.controlPoints) out.push_back(point.position);
    return out;
}

class PathEditFixture : public TransformFixture {
protected:
    void SetUp() override {
        TransformFixture::SetUp();
        // With snapping off, no snap can bend the offsets that the tests compare to a thousandth
        // of a unit. It comes after the base SetUp because it needs the editor.
        setSnappingEnabled(ed(), false);
    }
    // Filled and unfilled layers differ only in the colour: an unfilled one still has a fill, but
    // a clear one. The black stroke is the same in both, so a difference in behaviour comes from
    // the fill alone.
    std::shared_ptr<PathLayer> pathLayer(const std::string& id, Path path, bool filled) {
        auto layer = contentLayer<PathLayer>(id);
        layer->path = std::move(path);
        layer->fill = Fill::color(filled ? RGBAColor{0, 0, 1, 1} : RGBAColor::clear);
        layer->strokeColor = Fill::color({0, 0, 0, 1});
        layer->strokeWidth = 1;
        return layer;
    }
    // The transform tool on the layer with the selection; the path-edit sub-tool current.
    PathEditTransformSubTool& pick(const GUID& layer, std::optional<Selection> selection) {
        // Tool, layer and selection are all in place before the one refresh below, which then sees
        // the complete state when the sub-tool for it is looked up.
        ed().setSelectedTool(ToolType::transform);
        state().selectedDrawingLayer = layer;
        ed().setSelectedLayer(layer);
        setSelection(ed(), std::move(selection));
        ed().setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changeSelectionArea);
        ed().refresh();
        TransformTool& tool = ed().toolOf<TransformTool>(ToolType::transform);
        // Expectations and not assertions, because a fatal gtest assertion needs a function
        // returning void. The null test on the next line keeps a failed pick from crashing the
        // run.
        EXPECT_TRUE(tool.currentSubTool());
        if (tool.currentSubTool()) EXPECT_EQ(tool.currentSubTool()->type(), TransformSubToolType::pathEdit);
        return tool.pathEditTransformSubTool();
    }
    TransformTool& tool() { return ed().toolOf<TransformTool>(ToolType::transform); }
    // One gesture of the gizmo in its own edit group, as its drag holds one.
    void drag(PathEditTransformSubTool& sub, const std::vector<Transform>& steps) {
        // The edit group turns all steps of the gesture into one undo step: two transforms in one
        // drag leave steps() at 1. The refresh waits until the group is closed, so it sees the
        // committed result.
        history().beginEdits();
        for (size_t i = 0; i < steps.size(); ++i)
            sub.setTemporaryTransform(steps[i], i == 0 ? ContinuousInputState::began : ContinuousInputState::changed);
        history().endEdits();
        ed().refresh();
    }
    // Counts from the last history reset, so a test that loops over several layers resets the
    // history between them.
    [[nodiscard]] size_t steps() const { return history().undoStack().size(); }
    [[nodiscard]] std::vector<GUID> drawingLayers() const { return drawing->layers; }
    void undo() {
        // The qualification is needed: inside the fixture the plain name finds this member, which
        // takes no editor. The refresh lets the sub-tool catch up with the restored layers before
        // a test reads its state.
        pemlark::undo(ed());
        ed().refresh();
    }
    void redo() {
        pemlark::redo(ed());
        ed().refresh();
    }
    // Every layer of the clip as stored, by id, modification dates left out.
    std::map<std::string, std::string> stored() {
        // The map is sorted by id, so two snapshots compare equal whatever order the clip holds
        // its layers in. A layer created or deleted by a drag shows up as an extra or absent key.
        std::map<std::string, std::string> out;
        for (const auto& [id, layer] : clip().layers) {
            json::Value object = json::Value::object();
            // Comparing the encoded text covers whatever the layer writes out, with no list of
            // fields to keep up to date here.
            layer->encode(object);
            // The modification date is the wall clock's, also when undone: not compared.
            out[id.text()] = std::regex_replace(object.dump(), std::regex("\"LD\":\"[^\"]*\","), "");
        }
        return out;
    }
};

// --- Modes -----------------------------------------------------------------------------------

TEST_F(PathEditFixture, OneEnclosedPointCutsTheStrokesAndTwoMoveOnlyThosePoints) {
    // The first rect ends at 2 on both axes and encloses only the corner (0, 0): one point, so the
    // strokes are cut and the box is the 2 by 2 piece inside. The second reaches y = 12 and
    // encloses (0, 0) and (0, 10): two points, so only they are edited and the box has no width.
    struct Case {
        const char* label;
        Rect selection;
        bool controlPoints;
        Rect bounds;  // the gizmo's box
    };
    // Two squares: (0, 0) and (30, 0), side 10.
    const Case cases[] = {
        {"around one corner", {{-2, -2}, {4, 4}}, false, {{0, 0}, {2, 2}}},
        {"around the left edge's two corners", {{-2, -2}, {4, 14}}, true, {{0, 0}, {0, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a layer id of its own, since the layer of the case before is still in the
        // clip.
        auto layer = pathLayer(std::string("p-") + c.label, squares({{0, 0}, {30, 0}}), false);
        PathEditTransformSubTool& sub = pick(layer->id(), rectSelection({c.selection}));
        EXPECT_EQ(sub.isEditingSelectedControlPoints(), c.controlPoints);
        ASSERT_TRUE(sub.selectedRegionStrokes());
        ASSERT_EQ(sub.selectedRegionStrokes()->size(), 1u);
        // Two levels of optional: the outer one is set in both modes, while the entry for the path
        // is empty when only control points are edited.
        EXPECT_EQ((*sub.selectedRegionStrokes())[0].has_value(), !c.controlPoints)
            << "control-point mode picks up no strokes";
        ASSERT_TRUE(sub.nonSelectedRegionStrokes());
        if (c.controlPoints) EXPECT_EQ((*sub.nonSelectedRegionStrokes())[0], layer->path) << "the whole path stays";
        expectNear(sub.getContentBounds().origin, c.bounds.origin, 0.05f, "box origin");
        expectNear(sub.getContentBounds().size, c.bounds.size, 0.05f, "box size");
        // The first operand guards the second: in region mode the path gizmo may be absent
        // altogether or just off the canvas, and both count as not shown.
        EXPECT_EQ(sub.pathGizmo() && sub.pathGizmo()->superview(), c.controlPoints);
        if (c.controlPoints) {
            EXPECT_EQ(sub.pathGizmo()->renderMode, PathGizmoRenderMode::transform);
            EXPECT_FALSE(sub.pathGizmo()->isUserInteractionEnabled());
        }
        // Makes the sub-tool drop its layer and region, so the next case starts from nothing left
        // over.
        tool().selectedLayerWillChange();
        ed().refresh();
    }
}

TEST_F(PathEditFixture, ControlPointModeEditsOnlyTheSelectedPointsAndKeepsAKeyframedPivot) {
    for (const bool keyframed : {false, true}) {
        SCOPED_TRACE(keyframed ? "one selected point keyframed" : "no keyframes");
        Path five;
        // An open line of five points, 10 apart. The selection below ends at x = 12, so it holds
        // the points at 0 and 10 and leaves the other three.
        five.subpaths.push_back({{{{0, 0}, {}, {}}, {{10, 0}, {}, {}}, {{20, 0}, {}, {}}, {{30, 0}, {}, {}}, {{40, 0}, {}, {}}},
                                 false});
        auto layer = pathLayer(keyframed ? "k" : "plain", five, false);
        if (keyframed) {
            layer->keyframes.emplace();
            // Puts the first point of the first subpath on a keyframe at frame 0, with the value
            // it already has, so the path looks the same in both passes and only the keyframe
            // differs.
            layer->keyframes->data[KeyframeChannel::indexChannel2("cp", 0, 0)].insertKeyframe(
                0, EasingCurve::linear(), KeyframeSingleValue{five.subpaths[0].controlPoints[0]}, 0);
        }
        const Transform pivotBefore = layer->transform;
        PathEditTransformSubTool& sub = pick(layer->id(), rectSelection({{{-2, -2}, {14, 4}}}));
        ASSERT_TRUE(sub.isEditingSelectedControlPoints());
        drag(sub, {moveBy({0, 5}), moveBy({0, 7})});
        // Read through getPath and not from the stored path, so that the keyframed point counts
        // with the position shown at the current frame.
        const std::vector<Float2> now = positions(layer->getPath(editor().currentRenderData()));
        const std::vector<Float2> want{{0, 7}, {10, 7}, {20, 0}, {30, 0}, {40, 0}};
        ASSERT_EQ(now.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) expectNear(now[i], want[i], 1e-4f, "point " + std::to_string(i));
        if (keyframed)
            EXPECT_EQ(layer->transform.pivot, pivotBefore.pivot) << "a keyframed point keeps the pivot";
        else
            EXPECT_NE(layer->transform.pivot, pivotBefore.pivot) << "the pivot follows the content";
        EXPECT_EQ(steps(), 1u) << "one drag, one step";
        undo();
        EXPECT_EQ(layer->getPath(editor().currentRenderData()), five);
        // Also drops the undone drag from the redo side, so the second pass counts its steps from
        // an empty history.
        history().reset();
        tool().selectedLayerWillChange();
        ed().refresh();
    }
}

// --- Path layers -------------------------------------------------------------------------------

// A strip across the second square (x 33 to 37) holds none of its corners: region mode.
const Rect STRIP{{33, -5}, {4, 20}};

TEST_F(PathEditFixture, AFilledLayersMovedStrokesGoToOneNewLayerBesideIt) {
    auto below = pathLayer("below", squares({{100, 100}}), true);
    auto layer = pathLayer("src", squares({{0, 0}, {30, 0}}), true);
    auto above = pathLayer("above", squares({{200, 100}}), true);
    // Neighbours on both sides make the place of the new layer visible: it has to land at index 2,
    // right after its source, and not at either end of the group.
    auto g = group("g", {below->id(), layer->id(), above->id()});
    PathEditTransformSubTool& sub = pick(layer->id(), rectSelection({STRIP}));
    ASSERT_FALSE(sub.isEditingSelectedControlPoints());
    // Measures the path in the layer's own coordinates, without the layer's transform. A result of
    // y = 20 therefore shows that the move is written into the points themselves.
    const auto box = [&](const PathLayer& l) { return l.getPath(editor().currentRenderData()).calculateControlPointBounds(); };

    drag(sub, {moveBy({0, 5}), moveBy({0, 20})});
    ASSERT_EQ(g->children.size(), 4u) << "one new layer";
    EXPECT_EQ(g->children[0], below->id());
    EXPECT_EQ(g->children[1], layer->id());
    EXPECT_EQ(g->children[3], above->id());
    const GUID holderId = g->children[2];
    EXPECT_EQ(sub.newLayerIdsForSelectionStrokes().at(0), holderId);
    auto holder = layerAs<PathLayer>(clip().layers[holderId]);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->fill, layer->fill) << "a copy of the source";
    // The strip cuts the second square, x 30 to 40, at 33 and 37. The pieces from 30 to 33 and
    // from 37 to 40 stay, which with the first square makes 3 subpaths.
    EXPECT_EQ(layer->path.subpaths.size(), 3u) << "the source keeps the first square and the strip's two sides";
    expectNear(box(*holder).origin, {33, 20}, 1e-3f, "the moved strip");
    expectNear(box(*holder).size, {4, 10}, 1e-3f, "the moved strip");
    EXPECT_EQ(steps(), 1u);

    // The offset still counts from the strokes as first picked up: the strip goes to y = 40, not
    // 20 + 40 = 60.
    drag(sub, {moveBy({0, 40})});
    EXPECT_EQ(g->children.size(), 4u) << "the next drag reuses the layer";
    expectNear(box(*holder).origin, {33, 40}, 1e-3f, "the strip moved again");
    EXPECT_EQ(layer->path.subpaths.size(), 3u);
    EXPECT_EQ(steps(), 2u);

    undo();
    expectNear(box(*holder).origin, {33, 20}, 1e-3f, "the first drag's strip");
    // The undo step carries the sub-tool's transform as well as the layers; with strokes at 20 and
    // a transform left at 40, the gizmo and the artwork would disagree.
    expectNear(sub.getTransform().position, {0, 20}, 1e-5f, "the restored temporary transform");
    undo();
    EXPECT_EQ(g->children.size(), 3u);
    EXPECT_EQ(layer->path, squares({{0, 0}, {30, 0}}));

    // Clearing after a move deletes the layer holding the moved strokes; the source stays.
    redo();
    // Only the first drag is redone, which brings the new layer back under the same id, so
    // holderId can be used again below.
    ASSERT_EQ(g->children.size(), 4u);
    // The clear depends on this sub-tool still being current, since it is the one that knows which
    // layer holds the moved strokes.
    ASSERT_EQ(tool().currentSubTool().get(), &sub);
    clearLayer(editor(), {layer->id()});
    EXPECT_EQ(g->children.size(), 3u);
    EXPECT_FALSE(clip().layers[holderId]);
    EXPECT_EQ(layer->path.subpaths.size(), 3u);
}

TEST_F(PathEditFixture, AnUnfilledLayersMovedStrokesStayAfterItsOthers) {
    auto layer = pathLayer("p", squares({{0, 0}, {30, 0}}), false);
    const size_t before = drawing->layers.size();
    PathEditTransformSubTool& sub = pick(layer->id(), rectSelection({STRIP}));
    ASSERT_FALSE(sub.isEditingSelectedControlPoints());
    drag(sub, {moveBy({0, 20})});
    EXPECT_EQ(drawing->layers.size(), before) << "no new layer";
    EXPECT_TRUE(sub.newLayerIdsForSelectionStrokes().empty());
    const Path now = layer->getPath(editor().currentRenderData());
    // One whole square, the left and right pieces of the cut one, and the strip's top and bottom
    // edges as two separate open lines: 1 + 2 + 2 = 5.
    ASSERT_EQ(now.subpaths.size(), 5u) << "the first square, the two sides left of the second, the strip's two edges";
    for (size_t s = 0; s < now.subpaths.size(); ++s) {
        // Each subpath is wrapped in a path of its own to get its bounds alone. Unmoved pieces end
        // at y = 10 at most, and the moved edges from y 0 and 10 now lie at 20 and 30, so the two
        // ranges cannot be confused.
        Path one;
        one.subpaths = {now.subpaths[s]};
        const Rect b = one.calculateControlPointBounds();
        if (s < 3) EXPECT_LE(b.origin.y + b.size.y, 10.001f) << "unmoved subpath " << s << " first";
        else EXPECT_GE(b.origin.y, 19.999f) << "moved subpath " << s << " after";
    }
}

// --- Vector layers ----------------------------------------------------------------------------

TEST_F(PathEditFixture, AVectorLayersCutShapeSplitsIntoFourShapesAndClearDropsTheMovedPart) {
    auto vector = addSquare(clip(), *drawing, "vec", Rect{{0, 0}, {10, 10}});
    vector->shapes.push_back(squareShape(Rect{{20, 0}, {10, 10}}));
    vector->shapes.push_back(squareShape(Rect{{40, 0}, {10, 10}}));
    // Gives the middle shape an explicit fill, so a part rebuilt with some default style would
    // differ from its sibling in the check below.
    vector->shapes[1].fill = Fill::color({0, 1, 0, 1});
    // Cuts the right half of the middle shape.
    PathEditTransformSubTool& sub = pick(vector->id(), rectSelection({{{25, -5}, {10, 20}}}));
    ASSERT_TRUE(sub.selectedRegionStrokes());
    // One entry for each shape, in shape order, including the two shapes the selection does not
    // touch.
    EXPECT_EQ(sub.selectedRegionStrokes()->size(), 3u);

    drag(sub, {moveBy({0, 20})});
    // The two parts take the place of the middle shape, the outside part first, so the third
    // square keeps its place above both: 0, 20 to 25, moved 25 to 30, then 40.
    ASSERT_EQ(vector->shapes.size(), 4u);
    const auto box = [](const VectorLayerShape& s) { return s.path.calculateControlPointBounds(); };
    expectNear(box(vector->shapes[0]).origin, {0, 0}, 1e-3f, "shape 1");
    expectNear(box(vector->shapes[1]).origin, {20, 0}, 1e-3f, "the middle shape's part outside");
    expectNear(box(vector->shapes[1]).size, {5, 10}, 1e-3f, "the middle shape's part outside");
    expectNear(box(vector->shapes[2]).origin, {25, 20}, 1e-3f, "the moved part");
    expectNear(box(vector->shapes[3]).origin, {40, 0}, 1e-3f, "shape 3");
    EXPECT_EQ(vector->shapes[1].fill, vector->shapes[2].fill) << "both parts keep the middle shape's style";

    // Splitting the result of the first drag again could add shapes, and moving it on would give y
    // = 20 + 30 = 50. Working from the captured parts gives four shapes and y = 30.
    drag(sub, {moveBy({0, 30})});
    ASSERT_EQ(vector->shapes.size(), 4u) << "rebuilt from the captured parts";
    expectNear(box(vector->shapes[2]).origin, {25, 30}, 1e-3f, "the moved part");

    ASSERT_TRUE(sub.canClearSplitVectorShapes());
    clearLayer(editor(), {vector->id()});
    // Only the moved part at index 2 goes. The third square moves down to that index, and the
    // outside part stays 5 wide and does not grow back to a full square.
    ASSERT_EQ(vector->shapes.size(), 3u);
    expectNear(box(vector->shapes[1]).size, {5, 10}, 1e-3f, "the part outside stays");
    expectNear(box(vector->shapes[2]).origin, {40, 0}, 1e-3f, "shape 3");
}

// --- Vector groups ---------------------------------------------------------------------------

TEST_F(PathEditFixture, AGroupMovesEachUnlockedChildByItsOwnGeometry) {
    // Three children placed differently in the group; the first is locked.
    auto a = pathLayer("a", squares({{0, 0}}), false);
    auto b = pathLayer("b", squares({{0, 0}}), true);  // filled and wholly picked up: stays in its layer
    auto c = pathLayer("c", squares({{0, 0}}), false);
    a->transform.position = {0, 0};
    b->transform.position = {30, 0};
    c->transform.position = {60, 0};
    // At scale 2 the square covers 60 to 80 in the world, and a world move of 10 is only 5 in the
    // layer's own units. Using another child's matrix here would put the points visibly wrong.
    c->transform.scale = {2, 2};
    a->locked = true;
    auto g = group("g", {a->id(), b->id(), c->id()});
    (void)g;
    const Path aBefore = a->path;
    PathEditTransformSubTool& sub = pick(g->id(), rectSelection({{{-5, -5}, {100, 40}}}));
    // The locked child is still counted among the originals, and its strokes widen the box; it is
    // left out only when the strokes are moved.
    ASSERT_EQ(sub.originalPathLayerIds().size(), 3u);

    drag(sub, {moveBy({0, 5}), moveBy({0, 10})});
    EXPECT_EQ(a->path, aBefore) << "the locked child is neither moved nor split";
    // Compared in world space because an edit may also shift the layer's pivot; the path alone
    // would not tell where the points appear.
    const auto world = [&](const PathLayer& layer) {
        const AffineTransform toWorld = layer.getLocalToWorld(editor().currentRenderData());
        std::vector<Float2> out;
        for (Float2 p : positions(layer.getPath(editor().currentRenderData()))) out.push_back(toWorld * p);
        return out;
    };
    // The wanted corners are the places before any move, so each offset is a total from the start.
    // A failed assertion in here leaves only this lambda, and the test goes on.
    const auto expectMovedBy = [&](Float2 offset, const std::string& what) {
        SCOPED_TRACE(what);
        const std::vector<Float2> bWant{{30, 0}, {40, 0}, {40, 10}, {30, 10}};
        const std::vector<Float2> cWant{{60, 0}, {80, 0}, {80, 20}, {60, 20}};
        const std::vector<Float2> bNow = world(*b), cNow = world(*c);
        ASSERT_EQ(bNow.size(), 4u);
        ASSERT_EQ(cNow.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            expectNear(bNow[i], bWant[i] + offset, 1e-3f, "b " + std::to_string(i));
            expectNear(cNow[i], cWant[i] + offset, 1e-3f, "c " + std::to_string(i) + " with its own matrix");
        }
    };
    expectMovedBy({0, 10}, "the drag");
    EXPECT_EQ(g->children.size(), 3u) << "no layer made for a wholly picked-up child";
    EXPECT_EQ(steps(), 1u);

    // A perspective quad shifted by a tenth of the box (0 to 80 wide, the locked child's strokes
    // included) goes through each child's own captured matrix, twice in one gesture.
    ASSERT_NEAR(sub.getContentBounds().size.x, 80, 0.6f);
    // Perspective offsets are shares of the box, so 0.1 of a box 80 wide is 8 units.
    const float dx = 0.1f * sub.getContentBounds().size.x;
    history().beginEdits();
    // The second quad replaces the first: the strokes end 8 to the right, not 4 + 8 = 12. The
    // earlier drag's 10 downwards is kept, hence the {dx, 10} expected below.
    for (const float share : {0.05f, 0.1f}) {
        PerspectiveTransformOffsets shifted;
        // All four corners shift by the same amount, which makes the perspective a plain
        // translation with an exactly known result.
        for (int64_t k = 0; k < 4; ++k) shifted[k] = {share, 0};
        sub.applyPerspectiveOffsets({shifted, ContinuousInputState::changed});
    }
    history().endEdits();
    ed().refresh();
    expectMovedBy({dx, 10}, "the perspective");
    EXPECT_EQ(a->path, aBefore);
}

// --- Selection outline, undo record, refresh --------------------------------------------------

TEST_F(PathEditFixture, TheOutlineFollowsATurnAndUndoBringsBackTheOldOutlineAndStrokes) {
    auto layer = pathLayer("p", squares({{0, 0}, {30, 0}}), false);
    const Selection selection = rectSelection({STRIP});
    PathEditTransformSubTool& sub = pick(layer->id(), selection);
    ASSERT_FALSE(sub.isEditingSelectedControlPoints());
    const Rect box = sub.getContentBounds();
    const Float2 centre = box.origin + box.size * 0.5f;
    Transform quarter;
    quarter.rotation = PI / 2;
    quarter.pivot = centre;
    // With pivot and position at the same point the centre maps onto itself, so the strokes turn
    // on the spot.
    quarter.position = centre;
    EXPECT_TRUE(sub.shouldEditorVisualizeSelection());
    drag(sub, {quarter});
    ASSERT_TRUE(pemlark::selection(ed()));
    // The turn is applied after the selection's old matrix, hence on the left: the outline is
    // first placed in the world and then rotated about the centre found there.
    const AffineTransform want = AffineTransform::forRotation(PI / 2, centre) * selection.selectionToWorld;
    const AffineTransform& got = pemlark::selection(ed())->selectionToWorld;
    EXPECT_NEAR(got.a, want.a, 1e-5f);
    EXPECT_NEAR(got.b, want.b, 1e-5f);
    EXPECT_NEAR(got.tx, want.tx, 1e-3f);
    EXPECT_NEAR(got.ty, want.ty, 1e-3f);
    EXPECT_TRUE(sub.selectedRegionStrokes()) << "the sub-tool's own selection change keeps the region";
    EXPECT_FALSE(sub.shouldEditorVisualizeSelection()) << "moved strokes hide the marching outline";
    EXPECT_EQ(steps(), 1u);

    undo();
    // The undo covers three things together: the outline, the stored strokes and the temporary
    // transform. If one lagged behind, the next drag would start from a mixed state.
    EXPECT_EQ(pemlark::selection(ed()), selection);
    EXPECT_EQ(layer->path, squares({{0, 0}, {30, 0}}));
    EXPECT_EQ(sub.getTransform(), Transform::identity);
    ASSERT_TRUE(sub.selectedRegionStrokes()) << "the region survives the undo";
    redo();
    EXPECT_NEAR(sub.getTransform().rotation, PI / 2, 1e-6f) << "redo restores the temporary transform";
    EXPECT_EQ(pemlark::selection(ed())->selectionToWorld, got);
}

TEST_F(PathEditFixture, RefreshKeepsItsOwnWorkAndStartsAgainOnOthersChanges) {
    auto layer = pathLayer("p", squares({{0, 0}, {30, 0}}), false);
    PathEditTransformSubTool& sub = pick(layer->id(), rectSelection({{{25, -5}, {20, 20}}}));
    drag(sub, {moveBy({0, 20})});
    const Rect box = sub.getContentBounds();

    // Raises the flag for a changed layer by hand. The sub-tool has to recognise the layer as the
    // one it wrote itself and keep the region and transform.
    ed().setNeedsRefresh(RefreshFlags::modifyLayerProperty);
    ed().refresh();
    EXPECT_EQ(sub.getContentBounds(), box);
    EXPECT_EQ(sub.getTransform().position, (Float2{0, 20})) << "after its own commit the state stays";
    EXPECT_TRUE(sub.selectedRegionStrokes());

    // Someone else draws a new selection: bounds and region come again from the layer.
    setSelection(ed(), rectSelection({{{-5, -5}, {20, 20}}}));
    ed().setNeedsRefresh(RefreshFlags::changeSelectionArea);
    ed().refresh();
    EXPECT_EQ(sub.getTransform(), Transform::identity);
    ASSERT_TRUE(sub.selectedRegionStrokes());
    expectNear(sub.getContentBounds().origin, {0, 0}, 0.6f, "the new region's box");

    // A frame change starts the temporary state again.
    drag(sub, {moveBy({5, 0})});
    ed().setNeedsRefresh(RefreshFlags::changeFrame);
    ed().refresh();
    EXPECT_EQ(sub.getTransform(), Transform::identity);
}

TEST_F(PathEditFixture, GizmoInputRulesAndLeaving) {
    auto layer = pathLayer("p", squares({{0, 0}, {30, 0}}), false);
    PathEditTransformSubTool& sub = pick(layer->id(), rectSelection({{{25, -5}, {20, 20}}}));

    // An invalid quad is ignored; a warp is taken.
    PerspectiveTransformOffsets crossed;
    // Pushes one corner two full box widths sideways, which leaves a quad that cannot be used; the
    // offsets therefore stay unset.
    crossed.p1 = {-2, 0};
    history().beginEdits();
    sub.applyPerspectiveOffsets(ContinuousValue<PerspectiveTransformOffsets>{crossed, ContinuousInputState::began});
    history().endEdits();
    EXPECT_FALSE(sub.perspectiveOffsets());
    // Starts from the grid at rest and shifts a single point by a tenth, so any change in the path
    // comes from that one point.
    WarpTransformOffsets warp = restWarpGrid();
    warp.offsets[5] = {0.1f, 0};
    history().beginEdits();
    sub.applyWarpOffsets(ContinuousValue<WarpTransformOffsets>{warp, ContinuousInputState::began});
    history().endEdits();
    ASSERT_TRUE(sub.warpOffsets());
    EXPECT_NE(layer->path, squares({{0, 0}, {30, 0}})) << "the warp moved the picked-up square";

    // Without the gizmo on the canvas a transform changes nothing.
    const std::shared_ptr<TransformGizmo>& gizmo = tool().transformGizmo();
    gizmo->removeFromSuperview();
    sub.setTemporaryTransform(moveBy({9, 9}), std::nullopt);
    // Also shows that a warp is kept apart from the transform, which is still the identity after
    // the warp above.
    EXPECT_EQ(sub.getTransform(), Transform::identity);
    ed().setNeedsRefresh(RefreshFlags::changeToolState);
    ed().refresh();
    ASSERT_TRUE(gizmo->superview()) << "the refresh puts it back";

    // Double taps: a path layer switches to the path tool.
    sub.handleDoubleTap(std::nullopt);
    EXPECT_EQ(ed().selectedTool(), ToolType::path);
}

TEST_F(PathEditFixture, LeavingWithAPendingChangeClearsTheSelection) {
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved" : "untouched");
        auto layer = pathLayer(moved ? "m" : "u", squares({{0, 0}, {30, 0}}), false);
        PathEditTransformSubTool& sub = pick(layer->id(), rectSelection({{{25, -5}, {20, 20}}}));
        if (moved) drag(sub, {moveBy({0, 20})});
        tool().selectedLayerWillChange();
        // The selection outlives the sub-tool only when nothing was moved; the layer and region
        // are forgotten in both passes.
        EXPECT_EQ(pemlark::selection(ed()).has_value(), !moved);
        EXPECT_FALSE(sub.layerId());
        EXPECT_FALSE(sub.selectedRegionStrokes());
    }
}

// --- Seeded replay ---------------------------------------------------------------------------

TEST_F(PathEditFixture, SeededDragsUndoneAndRedoneStoreWhatEachStepStored) {
    // The fixed seed repeats the same drags on a given standard library. Another library may turn
    // the same bits into other floats, which does no harm: snapshots are compared with each other
    // and not with fixed numbers.
    std::mt19937 rng(20261219);
    std::uniform_real_distribution<float> offset(-20, 20), turn(-1, 1), scale(0.5f, 2);
    auto vector = addSquare(clip(), *drawing, "vec", Rect{{0, 0}, {10, 10}});
    vector->shapes.push_back(squareShape(Rect{{20, 0}, {10, 10}}));
    auto path = pathLayer("p", squares({{0, 40}, {30, 40}}), true);
    for (const GUID& id : {vector->id(), path->id()}) {
        SCOPED_TRACE(id.text());
        // Reset before the pick, so the four steps counted later are the drags alone and picking a
        // layer is shown to record nothing.
        history().reset();
        // Spans x 15 to 45 and y -5 to 55: it takes the second square of either layer whole and
        // leaves the first one, at x 0 to 10, outside.
        PathEditTransformSubTool& sub = pick(id, rectSelection({{{15, -5}, {30, 60}}}));
        // Index 0 is the state before any drag, so states[i] is the clip after i drags and four
        // drags give five entries.
        std::vector<std::map<std::string, std::string>> states{stored()};
        std::vector<std::optional<Selection>> selections{pemlark::selection(ed())};
        for (int step = 0; step < 4; ++step) {
            Transform t;
            // Braces evaluate from left to right, so x is drawn before y and the order of the
            // random numbers is fixed.
            t.position = {offset(rng), offset(rng)};
            t.rotation = turn(rng);
            t.scale = {scale(rng), scale(rng)};
            // The halfway move is overwritten within the same gesture and must leave no trace: the
            // snapshot after the drag has to match what a redo of the single step restores.
            drag(sub, {moveBy(t.position * 0.5f), t});
            states.push_back(stored());
            selections.push_back(pemlark::selection(ed()));
        }
        ASSERT_EQ(steps(), 4u);
        // The test comes before the decrement, so with five states the body sees 3, 2, 1, 0, and
        // the unsigned index is not used after it wraps.
        for (size_t i = states.size() - 1; i-- > 0;) {
            undo();
            EXPECT_EQ(stored(), states[i]) << "after undoing to step " << i;
            EXPECT_EQ(pemlark::selection(ed()), selections[i]) << "the outline of step " << i;
        }
        for (size_t i = 1; i < states.size(); ++i) {
            redo();
            EXPECT_EQ(stored(), states[i]) << "after redoing step " << i;
        }
        tool().selectedLayerWillChange();
        ed().refresh();
    }
}

}  // namespace
}  // namespace pemlark::test::pathedit
