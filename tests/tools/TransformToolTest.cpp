// The transform tool on a real editor and project: a pixel layer's pixels moved and committed as
// one texture edit that matches a CPU model byte for byte and undoes exactly, temporary steps
// folded into that one step, and a transformable layer moved through the gizmo in one step.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/ColorPickerProxy.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorAutoMerge.hpp"
#include "engine/editor/toolhost/EditorColorPicker.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/tools/transform/PathTransformToolStateEdit.hpp"
#include "engine/tools/transform/TemporaryPixelLayerTransformEdit.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include <limits>
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/tools/transform/PixelLayerTransformSubTool.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "engine/tools/transform/TransformableLayerTransformSubTool.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "tests/tools/TransformToolTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark::test {
namespace {

// Drives the transform tool through whole edits and compares the results with expected images,
// transforms and undo counts. The usual path is to paint a layer, enter the tool, change the
// temporary transform by nudge, direct call or gizmo drag, and then leave, which turns the
// temporary state into a texture edit. Tests note the length of the undo stack beforehand, because
// the temporary steps exist only while the tool runs and must be gone after leaving. Others cover
// snapping, locked layers, merging after a paste, the colour panel and the records of the
// path-edit sub-tool.
class TransformToolFixture : public TransformFixture {
protected:
    // The transform tool chosen on the layer, read as the running tool.
    TransformTool& use(const GUID& layer) {
        chooseTool(ToolType::transform, layer);
        // Takes the editor's active tool and not the one registered for the type, so a switch that
        // did not happen shows up as a failure.
        auto* tool = dynamic_cast<TransformTool*>(ed().activeTool().get());
        if (!tool) ADD_FAILURE() << "the running tool is no transform tool";
        return *tool;
    }
    // The layer's pixels moved by a whole offset: the CPU model of a move.
    static LayerImage moved(const LayerImage& image, Int2 by) {
        // Only the origin of the area changes and the pixel array is kept as it is, so an equal
        // image means the same size and the same bytes, with no resampling.
        LayerImage out{IntRect(image.area.origin + by, image.area.size), image.pixels};
        return out;
    }
    // Ends the sub-tool as selecting another layer does.
    void leave(TransformTool& tool) {
        // This call does the folding and committing, as the pivot test shows by making it alone;
        // the refresh afterwards lets the editor settle on the result.
        tool.selectedLayerWillChange();
        ed().refresh();
    }
    // Counts undo groups, not single actions: a group with several records is one step for the
    // user.
    [[nodiscard]] size_t steps() const { return history().undoStack().size(); }
};

TEST_F(TransformToolFixture, APixelMoveCommitsExactlyAsOneStepAndUndoesExactly) {
    const IntRect area(20, 30, 40, 25);
    auto layer = painted(*drawing, "pix", 7, area);
    const LayerImage before = imageOf(layer->id());
    TransformTool& tool = use(layer->id());
    ASSERT_TRUE(tool.currentSubTool());
    EXPECT_EQ(tool.currentSubTool()->type(), TransformSubToolType::pixelLayer);
    const size_t stepsBefore = steps();

    tool.nudge({7, -3});
    tool.nudge({4, 10});
    // The nudges add up in the temporary transform: 7 + 4 = 11 and -3 + 10 = 7. The texture is
    // written once for the sum.
    EXPECT_EQ(tool.pixelLayerTransformSubTool().temporaryTransform().position, (Float2{11, 7}));
    leave(tool);

    EXPECT_EQ(steps(), stepsBefore + 1) << "one undo step for the whole transform";
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.layer_transform");
    // Searches the whole stack and not only its top, since a temporary record left further down
    // would be undone against a sub-tool that has already ended.
    for (const auto& group : history().undoStack())
        for (const auto& action : group.actions)
            EXPECT_NE(action->type(), int64_t(EditorActionType::temporaryPixelLayerTransformEdit));
    EXPECT_EQ(imageOf(layer->id()), moved(before, {11, 7}));

    pemlark::undo(ed());
    EXPECT_EQ(imageOf(layer->id()), before);
    pemlark::redo(ed());
    EXPECT_EQ(imageOf(layer->id()), moved(before, {11, 7}));
}

TEST_F(TransformToolFixture, TenTemporaryStepsLeaveOneStepBackToTheStart) {
    auto layer = painted(*drawing, "pix", 3, IntRect(10, 10, 30, 30));
    const LayerImage before = imageOf(layer->id());
    TransformTool& tool = use(layer->id());
    PixelLayerTransformSubTool& sub = tool.pixelLayerTransformSubTool();
    const size_t stepsBefore = steps();
    for (int i = 1; i <= 10; ++i) {
        Transform t = sub.temporaryTransform();
        t.position = {float(i), float(2 * i)};
        // The change is the difference between the wanted transform and the current one, a move of
        // (1, 2) in each round. Passing began and ended together makes it a complete input, and so
        // a step of its own.
        sub.applyTransformChange({t.getChange(sub.temporaryTransform()), ContinuousInputState::began | ContinuousInputState::ended});
    }
    EXPECT_EQ(steps(), stepsBefore + 10) << "each step undoable while the tool runs";
    pemlark::undo(ed());
    EXPECT_EQ(sub.temporaryTransform().position, (Float2{9, 18})) << "undo moves the temporary state back";
    // Redone before leaving, because the commit takes the temporary state as it stands; without
    // this the pixels would end at (9, 18) and not at (10, 20).
    pemlark::redo(ed());
    leave(tool);
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(imageOf(layer->id()), moved(before, {10, 20}));
    // One undo returns to the untouched pixels, not to the ninth temporary step.
    pemlark::undo(ed());
    EXPECT_EQ(imageOf(layer->id()), before);
}

TEST_F(TransformToolFixture, OnlyAPivotChangeCommitsNothing) {
    auto layer = painted(*drawing, "pix", 5, IntRect(0, 0, 16, 16));
    TransformTool& tool = use(layer->id());
    PixelLayerTransformSubTool& sub = tool.pixelLayerTransformSubTool();
    TransformChange change;
    change.newPivot = Float2{4, 4};
    sub.applyTransformChange({change, ContinuousInputState::began | ContinuousInputState::ended});
    // A new pivot moves no pixels, so the selection outline need not hide, unlike after a nudge.
    EXPECT_TRUE(sub.shouldEditorVisualizeSelection());
    const auto texture = textureOf(*layer);
    const size_t stepsBefore = steps();
    // Called without the refresh that leave() adds, so the checks below see exactly what this call
    // did.
    tool.selectedLayerWillChange();
    EXPECT_FALSE(tool.transformGizmo()->superview()) << "the gizmo is detached";
    EXPECT_EQ(textureOf(*layer)->texture, texture->texture) << "the texture is not replaced";
    // The count was taken after the pivot step was recorded, so dropping that step without a
    // commit gives one less, not the same number.
    EXPECT_EQ(steps(), stepsBefore - 1) << "the pivot step is removed and nothing is committed";
}

TEST_F(TransformToolFixture, ATransformableLayerMovesThroughTheGizmoInOneStep) {
    auto layer = painted(*drawing, "pix", 9, IntRect(0, 0, 50, 50));
    // With smart switching off, the pixel layer is transformed as a whole: its transform changes
    // and its texture stays.
    ed().toolOf<TransformTool>(ToolType::transform).setState({.smartPixelEditModeSwitching = false});
    TransformTool& tool = use(layer->id());
    ASSERT_TRUE(tool.currentSubTool());
    EXPECT_EQ(tool.currentSubTool()->type(), TransformSubToolType::transformableLayer);
    TransformGizmo& gizmo = *tool.transformGizmo();
    ASSERT_TRUE(gizmo.superview());
    // Snapping could pull the box to a nearby line, and the result would no longer follow from the
    // drag points alone.
    setSnappingEnabled(ed(), false);
    const size_t stepsBefore = steps();
    const Transform start = tool.transformableLayerTransformSubTool().getTransform();
    // The product reads from right to left, parent to world to canvas to screen; its inverse
    // carries the drag points into the space in which the layer's position is measured.
    const AffineTransform screenToParent =
        (canvas->canvasToScreen() * canvas->worldToCanvas() * tool.transformableLayerTransformSubTool().getParentToWorld())
            .inverted();
    // The three drag events are bracketed as one edit, which is what lets them count as a single
    // step below.
    history().beginEdits();
    gizmo.dragBody(ContinuousInputState::began, {100, 100});
    gizmo.dragBody(ContinuousInputState::changed, {120, 110});
    gizmo.dragBody(ContinuousInputState::ended, {130, 140});
    history().endEdits();
    ed().refresh();
    // Subtracting two mapped points cancels the translation of the matrix and leaves the drag
    // vector (30, 40) scaled and turned. The middle event at (120, 110) has no part in it: the
    // move is measured from the start and does not accumulate.
    const Float2 expected = start.position + (screenToParent * Float2{130, 140} - screenToParent * Float2{100, 100});
    const Float2 now = layer->transform.position;
    EXPECT_NEAR(now.x, expected.x, 1e-3f);
    EXPECT_NEAR(now.y, expected.y, 1e-3f);
    EXPECT_EQ(steps(), stepsBefore + 1);
    pemlark::undo(ed());
    EXPECT_EQ(layer->transform.position, start.position);
}

TEST_F(TransformToolFixture, ASelectionMovesOnlyTheSelectedPixels) {
    const IntRect area(0, 0, 40, 20);
    auto layer = painted(*drawing, "pix", 11, area);
    const LayerImage before = imageOf(layer->id());
    Selection selection;
    // The area covers the left half of the 40 by 20 image, so moved and unmoved pixels lie side by
    // side in one layer.
    selection.areas.push_back(SelectionRect{true, Rect(0, 0, 20, 20)});
    setSelection(ed(), selection);
    TransformTool& tool = use(layer->id());
    PixelLayerTransformSubTool& sub = tool.pixelLayerTransformSubTool();
    ASSERT_TRUE(sub.selectionBounds());
    EXPECT_EQ(*sub.selectionBounds(), IntRect(0, 0, 20, 20));
    EXPECT_EQ(sub.getContentBounds(), Rect(0, 0, 20, 20)) << "the gizmo boxes the selected pixels";
    EXPECT_TRUE(sub.shouldEditorVisualizeSelection());

    tool.nudge({0, 30});
    EXPECT_FALSE(sub.shouldEditorVisualizeSelection()) << "the outline hides while the pixels move";
    leave(tool);
    // The selected half moved down, the rest stayed, the place it left is clear.
    LayerImage expected = filled(IntRect(0, 0, 40, 50), [&](Int2 p) -> uint32_t {
        if (p.x < 20) return p.y >= 30 ? before.at({p.x, p.y - 30}) : 0;
        return before.at(p);
    });
    EXPECT_EQ(imageOf(layer->id()), expected);
    EXPECT_FALSE(pemlark::selection(ed())) << "the moved pixels are no longer selected";
    pemlark::undo(ed());
    EXPECT_EQ(imageOf(layer->id()), before);
}

TEST_F(TransformToolFixture, ASharedTextureIsCopiedBeforeTheCommit) {
    auto layer = painted(*drawing, "pix", 13, IntRect(5, 5, 20, 20));
    const LayerImage before = imageOf(layer->id());
    const SharedTexture::Owner duplicate{SharedTexture::Owner::OwnerType::layer, GUID("duplicate")};
    // Layer and duplicate now own the same texture. Writing the moved pixels into it in place
    // would change the duplicate too.
    resources().addSharedOwner(*textureOf(*layer), layer->owner(), duplicate);
    TransformTool& tool = use(layer->id());
    tool.nudge({3, 2});
    leave(tool);
    EXPECT_EQ(imageOf(layer->id()), moved(before, {3, 2}));
    EXPECT_EQ(imageOf(duplicate), before) << "the duplicate keeps the old pixels";
    pemlark::undo(ed());
    EXPECT_EQ(imageOf(layer->id()), before);
    // Checked again after the undo, since restoring the layer must not write into the texture the
    // duplicate uses either.
    EXPECT_EQ(imageOf(duplicate), before);
}

TEST_F(TransformToolFixture, ABodyDragSnapsTheBoxToTheCanvasEdge) {
    auto layer = painted(*drawing, "pix", 9, IntRect(20, 20, 30, 30));
    TransformTool& tool = use(layer->id());
    setSnappingEnabled(ed(), true);
    TransformGizmo& gizmo = *tool.transformGizmo();
    PixelLayerTransformSubTool& sub = tool.pixelLayerTransformSubTool();
    const AffineTransform layerToScreen = canvas->canvasToScreen() * canvas->worldToCanvas() * sub.getParentToWorld();
    // A drag that brings the left edge within 3 screen points of the canvas's left edge.
    const Float2 from = layerToScreen * Float2{35, 35};
    const float edgeX = (layerToScreen * Float2{20, 20}).x - (layerToScreen * Float2{0, 0}).x;
    // The full distance between the two left edges would be edgeX on screen; stopping 3 short
    // leaves a gap that only snapping can close.
    const Float2 to = from - Float2{edgeX - 3, 0};
    history().beginEdits();
    gizmo.dragBody(ContinuousInputState::began, from);
    gizmo.dragBody(ContinuousInputState::changed, to);
    EXPECT_TRUE(gizmo.snappingContext());
    gizmo.dragBody(ContinuousInputState::ended, to);
    history().endEdits();
    // The left edge starts at 20, so an offset of -20 puts it at 0. Without snapping the offset
    // would fall short by 3 screen points converted to layer units.
    EXPECT_NEAR(sub.temporaryTransform().position.x, -20, 1e-3f) << "the left edge on the canvas's";
    EXPECT_FALSE(gizmo.snappingContext()) << "dropped when the drag ends";
}

TEST_F(TransformToolFixture, RefusedAndUngroupedStepsAreRecordedAsSpecified) {
    auto layer = painted(*drawing, "pix", 3, IntRect(0, 0, 16, 16));
    TransformTool& tool = use(layer->id());
    PixelLayerTransformSubTool& sub = tool.pixelLayerTransformSubTool();
    const size_t before = steps();
    // Offsets that fold the quad are refused, and the step is still recorded, unchanged.
    PerspectiveTransformOffsets folded;
    folded.p1 = {-1.5f, 0};
    sub.applyPerspectiveOffsets({folded, ContinuousInputState::began | ContinuousInputState::ended});
    EXPECT_EQ(sub.perspectiveOffsets(), PerspectiveTransformOffsets{});
    ASSERT_EQ(steps(), before + 1);
    // The cast shows that the step holds a temporary transform record, which is needed to compare
    // its old and new values.
    const auto* record =
        dynamic_cast<const TemporaryPixelLayerTransformEdit*>(history().undoStack().back().actions.front().get());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->oldPerspectiveOffsets, record->newPerspectiveOffsets);
    // A warp change outside any edit group changes the state and leaves no step.
    WarpTransformOffsets warp = restWarpGrid();
    // Starts from the resting grid and moves a single point, so the comparison below can tell the
    // stored warp from an unchanged one.
    warp.offsets[5] = {0.1f, 0};
    // Sent as changed only, with no began before it and no edit group open, so there is nothing
    // for a record to join; the state still has to follow the input.
    sub.applyWarpOffsets({warp, ContinuousInputState::changed});
    EXPECT_EQ(sub.warpOffsets(), warp);
    EXPECT_EQ(steps(), before + 1);
}

TEST_F(TransformToolFixture, ContentMovedPartlyOffTheCanvasIsCut) {
    const Int2 canvasSize = ed().options().pixelLayerSize;
    // The content starts 20 pixels before the right edge and is 16 wide, so it ends 4 before it.
    // Moved by 10 it would reach 6 past the edge, and 10 of its 16 columns remain.
    const IntRect area(canvasSize.x - 20, 10, 16, 16);
    auto layer = painted(*drawing, "pix", 5, area);
    const LayerImage before = imageOf(layer->id());
    TransformTool& tool = use(layer->id());
    tool.nudge({10, 0});
    leave(tool);
    const LayerImage after = imageOf(layer->id());
    EXPECT_EQ(after.area, IntRect(canvasSize.x - 10, 10, 10, 16)) << "cut at the canvas's right edge";
    // The columns that remain must hold the original bytes from 10 pixels further left; checking
    // the area alone would miss content that was shifted or scaled to fit.
    for (int64_t y = 10; y < 26; ++y)
        for (int64_t x = canvasSize.x - 10; x < canvasSize.x; ++x) EXPECT_EQ(after.at({x, y}), before.at({x - 10, y}));
}

TEST_F(TransformToolFixture, ALockedLayerIsAnnouncedOncePerEntry) {
    auto layer = painted(*drawing, "pix", 5, IntRect(0, 0, 16, 16));
    layer->locked = true;
    int alerts = 0;
    // The callback counts into a local variable by reference, so the subscription has to be
    // removed before the test ends; the returned function does that.
    const auto remove = Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&] { ++alerts; });
    ed().setSelectedLayer(layer->id());
    TransformTool& tool = use(layer->id());
    EXPECT_FALSE(tool.currentSubTool());
    EXPECT_EQ(alerts, 1) << "on entering the tool";
    // The same flag makes the tool look at its layer again, and the layer is still locked. The
    // message belongs to entering the tool and must not come back with such a refresh.
    ed().setNeedsRefresh(RefreshFlags::changeDrawingLayer);
    ed().refresh();
    EXPECT_EQ(alerts, 1) << "later refreshes stay silent";
    remove();
}

TEST_F(TransformToolFixture, ExtremeTransformsNeverLoseOrCrash) {
    auto layer = painted(*drawing, "pix", 17, IntRect(10, 10, 20, 20));
    const LayerImage before = imageOf(layer->id());
    struct Case {
        const char* label;
        Transform transform;
        bool keepsPixels;
    };
    Transform notFinite;
    notFinite.scale = {std::numeric_limits<float>::infinity(), 1};
    Transform huge;
    // A 20 pixel wide image scaled by 1e30 measures 2e31, far above the largest 64-bit integer of
    // about 9.2e18, so its bounds cannot simply be converted to integers.
    huge.scale = {1e30f, 1e30f};
    Transform away;
    // The content at x 10 to 30 would lie at -4990 to -4970, so no pixel is left to draw.
    away.position = {-5000, 0};
    const Case cases[] = {
        {"a scale that is not finite: the pixels stay", notFinite, true},
        {"a scale beyond any integer range: rasterised over the canvas", huge, false},
        {"moved off the canvas: the layer ends empty", away, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TransformTool& tool = use(layer->id());
        tool.pixelLayerTransformSubTool().setTemporaryTransform(c.transform, std::nullopt);
        leave(tool);
        // The infinite scale leaves the pixels as they were, so there is no edit to undo. The
        // other rows replace them, and their undo also gives the next row the same starting image.
        if (c.keepsPixels) {
            EXPECT_EQ(imageOf(layer->id()), before);
        } else {
            pemlark::undo(ed());
            EXPECT_EQ(imageOf(layer->id()), before) << "undo brings the pixels back";
        }
        EXPECT_TRUE(tool.pixelLayerTransformSubTool().isIdentity()) << "the state is reset";
    }
}

TEST_F(TransformToolFixture, APastedLayerIsMergedDownOnceTheUserLeavesIt) {
    auto below = painted(*drawing, "below", 1, IntRect(0, 0, 8, 8));
    auto pasted = painted(*drawing, "pasted", 2, IntRect(4, 4, 8, 8));
    TransformTool& tool = use(below->id());
    // Pasted, then another layer selected: nothing until the pasted one is selected again.
    tool.autoMergeLayerAfterEdit = pasted->id();
    // The request names the pasted layer while the lower one is selected, so it has to stay
    // pending and must be neither carried out nor forgotten.
    tool.currentFrameWillChange();
    EXPECT_FALSE(layerToBeAutoMerged(ed())) << "another layer is selected";
    EXPECT_TRUE(tool.autoMergeLayerAfterEdit);
    ed().setSelectedLayer(pasted->id());
    // Now the named layer is the one being left: its id goes to the editor as the layer to merge,
    // and the tool clears its own request so that it is passed on only once.
    tool.currentFrameWillChange();
    EXPECT_EQ(layerToBeAutoMerged(ed()), pasted->id()) << "a pixel layer on a pixel layer";
    EXPECT_FALSE(tool.autoMergeLayerAfterEdit);

    // Clears the result of the first half, which would otherwise still be set when the path layer
    // is checked.
    setLayerToBeAutoMerged(ed(), std::nullopt);
    auto path = contentLayer<PathLayer>("path");
    ed().setSelectedLayer(path->id());
    tool.autoMergeLayerAfterEdit = path->id();
    tool.currentFrameWillChange();
    EXPECT_FALSE(layerToBeAutoMerged(ed())) << "a path layer is never merged";
}

// The colour panel, opened while the transform tool edits one layer, edits that layer's colours
// where the layer has its own (a path layer, a group's one path layer, a text layer) and the
// editor's brush colours otherwise; a colour picked is one undo step on the layer.
TEST_F(TransformToolFixture, TheColourPanelEditsTheEditedPathOrTextLayersColours) {
    const RGBAColor red(RGBColor(1, 0, 0), 1), blue(RGBColor(0, 0, 1), 1), green(RGBColor(0, 1, 0), 1);
    const auto pathOf = [&](const std::string& id) {
        auto path = contentLayer<PathLayer>(id);
        path->path.subpaths.push_back({{{{10, 10}, {}, {}}, {{60, 10}, {}, {}}, {{60, 60}, {}, {}}}, true});
        path->strokeColor = Fill::color(red);
        path->fill = Fill::color(blue);
        return path;
    };
    auto lone = pathOf("lone");
    auto inGroup = pathOf("inGroup");
    auto shapes = group("shapes", {inGroup->id()});
    auto text = contentLayer<TextLayer>("text");
    // Fill and stroke have the opposite colours to those of the paths, so a panel that treated
    // stroke as primary for text as well would show red where blue is expected.
    text->color = blue;
    text->strokeColor = red;
    auto pixels = painted(*drawing, "pixels", 3, IntRect(0, 0, 16, 16));

    struct Case {
        const char* name;
        GUID layer;
        std::optional<RGBAColor> primary, secondary;  // the layer's, none: the editor's own colours
        // A function and not a value, so it reads the layer's current colour after the edit and
        // again after the undo. For the group it reads the child path, where the colour is really
        // kept.
        std::function<RGBAColor()> edited;  // the colour the primary edits
        const char* step;
    };
    const Case cases[] = {
        {"a path layer: stroke and fill", lone->id(), red, blue, [&] { return std::get<RGBAColor>(lone->strokeColor.value); },
         "action.layer_stroke_color"},
        {"a group of one path layer: that path's", shapes->id(), red, blue,
         [&] { return std::get<RGBAColor>(inGroup->strokeColor.value); }, "action.layer_stroke_color"},
        {"a text layer: fill and stroke", text->id(), blue, red, [&] { return text->color; }, "action.layer_fill_color"},
        {"a pixel layer: the editor's colours", pixels->id(), std::nullopt, std::nullopt, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransformTool& tool = use(c.layer);
        ASSERT_TRUE(tool.currentSubTool());
        ColorPickerProxy& panel = *colorSelectionDelegate(ed());
        if (!c.primary) {
            EXPECT_FALSE(panel.strongDelegate);
            EXPECT_EQ(panel.getPrimaryColor().rgba, RGBAColor(ed().colors().primary, 1));
            // A row without colours of its own has an empty function and no step name, so it must
            // not reach the edit below.
            continue;
        }
        ASSERT_TRUE(panel.strongDelegate) << "a client of the layer";
        EXPECT_EQ(panel.getPrimaryColor().rgba, c.primary);
        ASSERT_TRUE(panel.getSecondaryColor());
        EXPECT_EQ(panel.getSecondaryColor()->rgba, c.secondary);
        const size_t before = steps();
        // Began and ended together stand for one finished pick, which gives exactly one step to
        // count and undo.
        panel.colorPickerDidSelectPrimaryColor({ColorInfo{green, std::nullopt}, ContinuousInputState::began | ContinuousInputState::ended});
        EXPECT_EQ(c.edited(), green);
        ASSERT_EQ(steps(), before + 1);
        EXPECT_EQ(history().undoStack().back().localizationKey, c.step);
        pemlark::undo(ed());
        EXPECT_EQ(c.edited(), *c.primary) << "one undo takes it back";
        // Ends the work on this layer before the next row chooses the tool on another one.
        leave(tool);
    }

    // A group that gains a second layer no longer hands its path's colours to the panel.
    (void)use(shapes->id());
    ASSERT_TRUE(colorSelectionDelegate(ed())->strongDelegate);
    auto other = pixelLayer("other");
    // A layer belongs either to the drawing's own list or to a group. The new one is taken off the
    // list and then linked both ways, through its parent id and the group's children.
    std::erase(drawing->layers, other->id());
    other->parentGroupId = shapes->id();
    shapes->children.push_back(other->id());
    // The group was changed directly in the model, so the editor has to be told before the tool
    // looks again at who provides the colours.
    ed().setNeedsRefresh(RefreshFlags::changeDrawingLayer);
    ed().refresh();
    EXPECT_FALSE(colorSelectionDelegate(ed())->strongDelegate) << "the editor's colours again";
    // Leaving the tool gives the panel back too.
    (void)use(lone->id());
    // Makes sure the panel is attached to the path layer again; without that, the check after the
    // switch to the brush would hold even if leaving the tool did nothing.
    ASSERT_TRUE(colorSelectionDelegate(ed())->strongDelegate);
    chooseTool(ToolType::brush, lone->id());
    EXPECT_FALSE(colorSelectionDelegate(ed())->strongDelegate);
}

}  // namespace
}  // namespace pemlark::test

namespace pemlark::test {
namespace {

// Box width and x offset act as labels that tell one state from another in the merged records. The
// strokes hold one path and one empty entry, so both kinds pass through the record.
PathTransformToolState pathToolState(float boxWidth, float x) {
    PathTransformToolState state;
    state.contentBounds = {0, 0, boxWidth, 10};
    state.temporaryTransform.position = {x, 0};
    state.selectedRegionStrokes = std::vector<std::optional<Path>>{Path{}, std::nullopt};
    return state;
}

TEST_F(TransformToolFixture, PathEditStateRecordsMergePerLayerAndUndoPastOtherSubTools) {
    auto layer = painted(*drawing, "pix", 9, IntRect(0, 0, 50, 50));
    // Keeps the whole-layer sub-tool running, so the path-edit records below meet a sub-tool they
    // were not made for.
    ed().toolOf<TransformTool>(ToolType::transform).setState({.smartPixelEditModeSwitching = false});
    TransformTool& tool = use(layer->id());
    ASSERT_TRUE(tool.currentSubTool());
    const GUID a("stroke-a"), b("stroke-b");
    const size_t before = steps();
    history().beginEdits();
    // The first two records form a chain for one layer, width 1 to 2 and then 2 to 3, and merge
    // into 1 to 3 with the middle state gone. The third belongs to another layer and has to stay
    // separate, which leaves two records.
    history().addAction(std::make_shared<PathTransformToolStateEdit>(a, pathToolState(1, 0), pathToolState(2, 5)));
    history().addAction(std::make_shared<PathTransformToolStateEdit>(a, pathToolState(2, 5), pathToolState(3, 9)));
    history().addAction(std::make_shared<PathTransformToolStateEdit>(b, pathToolState(7, 0), pathToolState(8, 1)));
    history().endEdits();
    ASSERT_EQ(steps(), before + 1);
    // A reference into the stack's last group, and the pointer taken from it points there too;
    // both are used only before the undo below, which takes that group off the stack.
    const auto& records = history().undoStack().back().actions;
    ASSERT_EQ(records.size(), 2u) << "one record per layer";
    const auto* first = dynamic_cast<const PathTransformToolStateEdit*>(records[0].get());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->layer, a);
    EXPECT_EQ(first->oldState.contentBounds.size.x, 1) << "the state before the first application";
    EXPECT_EQ(first->newState.contentBounds.size.x, 3) << "the state after the last";
    EXPECT_EQ(first->newState.temporaryTransform.position.x, 9);
    EXPECT_EQ(first->localizationKey(), "action.layer_transform");
    EXPECT_NE(PathTransformToolStateEdit::mergeIdFor(a), PathTransformToolStateEdit::mergeIdFor(b));
    // A GUID built anew from the same text gives the same id, so merging depends on the layer's
    // value and not on a particular object.
    EXPECT_EQ(PathTransformToolStateEdit::mergeIdFor(a), PathTransformToolStateEdit::mergeIdFor(GUID("stroke-a")));

    // Sub-tools other than the path-edit one ignore the restored state; the step still undoes.
    const Transform held = tool.currentSubTool()->getTransform();
    pemlark::undo(ed());
    ed().refresh();
    EXPECT_EQ(steps(), before);
    ASSERT_TRUE(tool.currentSubTool());
    EXPECT_EQ(tool.currentSubTool()->type(), TransformSubToolType::transformableLayer);
    EXPECT_EQ(tool.currentSubTool()->getTransform(), held);
    pemlark::redo(ed());
    EXPECT_EQ(steps(), before + 1);
}

TEST_F(TransformToolFixture, SubToolsShareTheToolsGizmoAnswersSaveWhereTheyHaveNone) {
    auto layer = painted(*drawing, "pix", 9, IntRect(0, 0, 20, 20));
    TransformTool& tool = use(layer->id());
    setSnappingEnabled(ed(), true);
    // Goes through the sub-tools that are not running as well, since what they answer comes from
    // the shared tool and must hold before they are entered.
    for (const std::shared_ptr<TransformSubTool>& sub : tool.allSubTools()) {
        const TransformSubToolType type = sub->type();
        SCOPED_TRACE(int(type));
        const bool ownPivot = type == TransformSubToolType::transformableLayer;
        const bool effect = type == TransformSubToolType::perspectiveWarpEffect;
        // The pivot is one field on the tool, shared by the sub-tools. Without the reset, a value
        // set in an earlier round would look as if this sub-tool had stored it.
        tool.temporaryRelativePivot.reset();
        sub->setTemporaryRelativePivot({0.25f, 0.75f});
        EXPECT_EQ(tool.temporaryRelativePivot.has_value(), !ownPivot && !effect)
            << "a layer's own pivot and an effect keep no temporary pivot";
        EXPECT_EQ(sub->getPresentingViewController(), std::shared_ptr<ui::ViewController>(ed().viewController()));
        // Snapping was enabled above, so a missing context can only come from the kind of
        // sub-tool.
        EXPECT_EQ(sub->getSnappingContext(true, false) != nullptr, !effect) << "an effect's corners do not snap";
    }
    tool.temporaryRelativePivot.reset();
}

}  // namespace
}  // namespace pemlark::test
