// The selection tool on a real editor: strokes through the pencil recogniser as it brackets them,
// one undo step per area (the steps of a manually closed area folded into one), clear, select all,
// invert and soft edge, undo switching back to the tool, create mask with its undo and redo, the
// points of a selected path layer, and the toolbar's conditions; the masked frame as the clip
// draws it.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/toolbar/SingleToolbarButton.hpp"
#include "engine/tools/fill/FillTool.hpp"
#include "engine/tools/path/PathTool.hpp"
#include "engine/tools/selection/SelectionEditAction.hpp"
#include "engine/tools/selection/SelectionTool.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "tests/tools/SelectionToolTestSupport.hpp"
#include "tests/testkit/FrameCompareSupport.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace pemlark::test {
namespace {

TEST_F(SelectionToolFixture, ARectangleIsKeptAsDrawnAsOneStep) {
    (void)use(mode(AreaMode::rect));
    // Counted after the tool is in use, so only what the stroke itself records is compared.
    const size_t before = steps();
    // Far enough on the screen that the inputs after the first are not held back.
    stroke({{50, 50}, {30, 26}, {14, 2}});
    ASSERT_TRUE(selection());
    ASSERT_EQ(selection()->areas.size(), 1u);
    const auto* rect = std::get_if<SelectionRect>(&selection()->areas[0].value);
    ASSERT_TRUE(rect && rect->rect);
    EXPECT_EQ(rect->rect->origin, (Float2{50, 50}));
    // The rectangle runs from the first input to the last: 14 - 50 = -36 and 2 - 50 = -48. The
    // input in between leaves no trace. Code that reads the rectangle has to cope with negative
    // sizes, as the origin is where the stroke began and not the top left corner.
    EXPECT_EQ(rect->rect->size, (Float2{-36, -48})) << "a negative size is kept";
    EXPECT_FALSE(selection()->unfinishedArea());
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastStepName(), "action.selection");
    pemlark::undo(ed());
    // Undo goes back to having no selection at all, which is different from a selection without
    // areas.
    EXPECT_FALSE(selection());
    pemlark::redo(ed());
    ASSERT_TRUE(selection());
    EXPECT_EQ(selection()->areas.size(), 1u);
}

TEST_F(SelectionToolFixture, AManuallyClosedOutlineGrowsOverStrokesAndClosesByATapAsOneStep) {
    SelectionTool& tool = use(mode(AreaMode::freehand, true));
    // The reference for both counts below: while the outline is open the history grows past before
    // + 1, and closing brings it back to exactly that.
    const size_t before = steps();
    stroke({{20, 20}, {60, 20}, {60, 60}});
    ASSERT_TRUE(selection() && selection()->unfinishedFreehandArea) << "lifting keeps the area open";
    EXPECT_TRUE(tool.closeTapGizmo() && tool.closeTapGizmo()->superview()) << "the close marker shows";
    EXPECT_TRUE(tool.marchingAntsTimerRuns());
    // The length is kept as a number because the second stroke changes the very path it was read
    // from.
    const size_t commandsAfterFirst = selection()->unfinishedFreehandArea->path.commands.size();
    stroke({{50, 70}, {30, 70}, {25, 50}});
    ASSERT_TRUE(selection()->unfinishedFreehandArea);
    EXPECT_GT(selection()->unfinishedFreehandArea->path.commands.size(), commandsAfterFirst) << "the same path goes on";
    EXPECT_GT(steps(), before + 1) << "each step undoable while the area is open";

    const std::optional<Float2> close = tool.closePoint();
    ASSERT_TRUE(close);
    // The tap need not hit the point itself: 5 right and 5 down is about 7 screen points away and
    // still closes the outline.
    tool.closeTapped(*close + Float2{5, 5});
    ASSERT_EQ(selection()->areas.size(), 1u);
    const auto* outline = std::get_if<FreehandSelection>(&selection()->areas[0].value);
    ASSERT_TRUE(outline);
    // Closing is stored in the path as a last command, so the finished outline no longer depends
    // on the tool to be seen as closed.
    EXPECT_TRUE(std::holds_alternative<VectorPathCommand::ClosePath>(outline->path.commands.back().value));
    EXPECT_FALSE(tool.closeTapGizmo()->superview());
    EXPECT_FALSE(tool.marchingAntsTimerRuns());
    EXPECT_EQ(steps(), before + 1) << "all the area's steps became one";
    // One undo takes away both strokes and the closing together, since the steps in between no
    // longer exist on their own.
    pemlark::undo(ed());
    EXPECT_FALSE(selection());
}

TEST_F(SelectionToolFixture, FreehandStrokesOfThreeCommandsOrMoreBecomeCurves) {
    struct Case {
        const char* label;
        std::vector<Float2> points;
        bool curves;
    };
    // The first point starts the path and each further one adds a command, so two points give two
    // commands and four give four, one case on each side of the limit of three.
    const Case cases[] = {
        {"two commands stay straight", {{10, 10}, {40, 12}}, false},
        {"four commands are fitted", {{10, 10}, {40, 12}, {60, 40}, {30, 60}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Without this the areas of the case before would still be there, and the check for
        // exactly one area would fail.
        setSelection(ed(), std::nullopt);
        (void)use(mode(AreaMode::freehand));
        stroke(c.points);
        ASSERT_TRUE(selection());
        ASSERT_EQ(selection()->areas.size(), 1u);
        const auto& commands = std::get<FreehandSelection>(selection()->areas[0].value).path.commands;
        // Only the presence of a curve is checked, not its shape, so the fitting can be tuned
        // without touching this test.
        const bool hasCurve = std::any_of(commands.begin(), commands.end(), [](const VectorPathCommand& k) {
            return std::holds_alternative<VectorPathCommand::CurveTo>(k.value);
        });
        EXPECT_EQ(hasCurve, c.curves);
    }
}

TEST_F(SelectionToolFixture, InputsAreTakenAtMostSixtyASecondWithinABatch) {
    (void)use(mode(AreaMode::freehand, true));
    // The recogniser is driven by hand here because the test decides which inputs share a batch
    // and what times they carry.
    pencil().beginStroke();
    const auto d = pencil().pencilDelegate.lock();
    ASSERT_TRUE(d);
    PencilInputSet first;
    // At sixty a second inputs are about 16.7 ms apart, so one that follows after 10 ms is too
    // early.
    first.inputs = {sample({10, 10}, 1.000), sample({30, 10}, 1.010)};  // 10 ms apart: the second is skipped
    d->didReceive(first);
    PencilInputSet second;
    second.inputs = {sample({30, 30}, 1.011)};  // a new batch: taken even 1 ms later
    d->didReceive(second);
    // The two commands are the start at (10, 10) and a line to (30, 30). The skipped point (30,
    // 10) must not show up between them, which is why the line's end is checked as well as the
    // count.
    const auto& commands = selection()->unfinishedFreehandArea->path.commands;
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(std::get<VectorPathCommand::LineTo>(commands[1].value).point, (Float2{30, 30}));
    // Ended only after the checks: lifting may change the outline that commands refers to.
    pencil().endStroke(true);
}

TEST_F(SelectionToolFixture, AStrokeThatStaysOnTheCloseMarkerAddsNothing) {
    SelectionTool& tool = use(mode(AreaMode::freehand, true));
    stroke({{20, 20}, {60, 20}, {60, 60}});
    // A copy, not a reference, because it has to outlast the stroke it is compared with.
    const std::vector<VectorPathCommand> before = selection()->unfinishedFreehandArea->path.commands;
    const std::optional<Float2> close = tool.closePoint();
    ASSERT_TRUE(close);
    // Screen points within 10 of where the stroke starts, on the marker.
    const AffineTransform toWorld = (canvas->canvasToScreen() * canvas->worldToCanvas()).inverted();
    // closePoint gives screen points while stroke takes world points, hence the inverse transform.
    // The three inputs are 2, 5 and about 6.1 points from the marker, all within the 10 that make
    // the stroke count as a touch on it and not as more outline.
    stroke({toWorld * (*close + Float2{2, 0}), toWorld * (*close + Float2{4, 3}), toWorld * (*close + Float2{1, 6})});
    EXPECT_EQ(selection()->unfinishedFreehandArea->path.commands, before);
}

TEST_F(SelectionToolFixture, ClearingAnOpenAreaDropsItsStepsAndUndoesToTheFinishedAreas) {
    (void)use(mode(AreaMode::rect));
    stroke({{10, 10}, {30, 30}});
    // Taken after the rectangle is finished, so its step is part of the count and must survive the
    // clearing.
    const size_t afterRect = steps();
    SelectionTool& tool = use(mode(AreaMode::freehand, true));
    stroke({{40, 40}, {70, 40}, {70, 70}});
    EXPECT_GT(steps(), afterRect);
    tool.clearSelection();
    EXPECT_FALSE(selection());
    // The open outline had added steps of its own. They are removed and a single one for the clear
    // takes their place, whose undo leads to the rectangle alone.
    EXPECT_EQ(steps(), afterRect + 1) << "the open area's steps are gone; the clear is one step";
    // Steps tagged as internal to the tool belong to an area still being drawn. One left behind
    // would let an undo stop halfway through an outline that is gone.
    for (const auto& group : history().undoStack()) EXPECT_FALSE(group.tag.contains(HistoryActionTag::toolInternal));
    pemlark::undo(ed());
    ASSERT_TRUE(selection());
    EXPECT_EQ(selection()->areas.size(), 1u);
    EXPECT_FALSE(selection()->unfinishedFreehandArea) << "the open outline does not come back";
}

TEST_F(SelectionToolFixture, UndoingToAnOpenAreaSwitchesToTheTool) {
    (void)use(mode(AreaMode::freehand, true));
    stroke({{20, 20}, {60, 20}, {60, 60}});
    stroke({{60, 70}, {30, 70}, {20, 40}});
    // The switch is asked for here and carried out by the refresh, so the area counts as finished
    // only after it.
    ed().setSelectedTool(ToolType::brush);  // ending the tool finishes the area
    ed().refresh();
    ASSERT_TRUE(selection());
    EXPECT_EQ(selection()->areas.size(), 1u);
    // A step whose old value has an open area, as the transform tool records them.
    Selection open = *selection();
    open.unfinishedFreehandArea = FreehandSelection{true, {}};
    history().beginEdits();
    // The old value comes first, then the new one. The new value is the present selection, so
    // recording the step changes nothing by itself, while undoing it brings in the open area and
    // with it the tool that can go on with it.
    history().appendAction(std::make_shared<SelectionEditAction>(open, selection()));
    history().endEdits();
    pemlark::undo(ed());
    EXPECT_EQ(ed().selectedTool(), ToolType::selection);
}

TEST_F(SelectionToolFixture, InvertIsNotUndoableWhileSelectAllAndSoftEdgeAre) {
    SelectionTool& tool = use(mode(AreaMode::rect));
    const size_t before = steps();
    tool.selectAll();
    EXPECT_EQ(steps(), before + 1);
    ASSERT_TRUE(selection());
    const auto* rect = std::get_if<SelectionRect>(&selection()->areas.at(0).value);
    ASSERT_TRUE(rect && rect->rect);
    EXPECT_EQ(rect->rect->origin, (Float2{-10, -10})) << "the clip's bounds grown by 10";
    // The change takes effect but leaves the history as it was, so the next undo goes to the step
    // before it.
    tool.invertSelection();
    EXPECT_TRUE(selection()->inverted);
    EXPECT_EQ(steps(), before + 1);
    // Between beginEdits and endEdits the two changes join into one step. It runs from the first
    // old value, 0, to the last new one, 12.5, and the 4 in between cannot be reached by undo.
    history().beginEdits();  // a slider drag
    tool.setSoftEdge(4);
    tool.setSoftEdge(12.5f);
    history().endEdits();
    EXPECT_EQ(steps(), before + 2);
    EXPECT_FLOAT_EQ(selection()->softEdge, 12.5f);
    pemlark::undo(ed());
    EXPECT_FLOAT_EQ(selection()->softEdge, 0);
    // This second undo takes back the select all, and the inversion goes with the selection it
    // belonged to.
    pemlark::undo(ed());
    EXPECT_FALSE(selection());
}

TEST_F(SelectionToolFixture, SelectAllTakesALayerOutsideTheCurrentFrameWhereItsDrawingStarts) {
    // A square in the drawing shown at frame 1 and one in the drawing of frames 5-8, moved there.
    const auto timeline = layerAs<StandardAnimationLayer>(clip().layers[GUID("paint")]);
    ASSERT_TRUE(timeline);
    const std::shared_ptr<AnimationDrawing> later = addDrawing(clip(), *timeline, "paint.5", 5, 8);
    const std::shared_ptr<VectorLayer> shown = addSquare(clip(), *drawing, "shown", Rect(0, 0, 10, 10));
    const std::shared_ptr<VectorLayer> away = addSquare(clip(), *later, "away", Rect(0, 0, 10, 10));
    // The square is drawn from 0 to 10 and shown from (100, 50) to (110, 60). Leaving out the
    // position would put both squares in the same place and give a size of 30 by 30.
    away->transform.position = {100, 50};
    state().selectedDrawingLayer = shown->id();
    // The second layer is chosen as a secondary one in another drawing, so select all has to look
    // beyond the main selected layer and the drawing on show.
    state().secondarySelectedDrawingLayers = {away->id()};
    SelectionTool& tool = use(mode(AreaMode::rect));
    // Frame 1 lies outside the range 5 to 8 of the second drawing, which is what makes this case
    // differ from an ordinary one.
    ASSERT_EQ(state().currentFrame, 1);
    tool.selectAll();
    ASSERT_TRUE(selection());
    const auto* rect = std::get_if<SelectionRect>(&selection()->areas.at(0).value);
    ASSERT_TRUE(rect && rect->rect);
    EXPECT_EQ(rect->rect->origin, (Float2{-10, -10}));
    // Together the squares span (0, 0) to (110, 60). Grown by 10 on every side that is (-10, -10)
    // to (120, 70), so 130 by 80.
    EXPECT_EQ(rect->rect->size, (Float2{130, 80})) << "both squares, the later one where its drawing shows it, grown by 10";
}

// Two edits that follow each other, 1 to 2 and 2 to 3, become one from 1 to 3. The middle value is
// dropped, and the first action is the one that holds the result.
TEST(SelectionEditActionMerge, RecordsOfOneGroupRunFromTheFirstOldToTheLastNew) {
    Selection a, b, c;
    a.softEdge = 1;
    b.softEdge = 2;
    c.softEdge = 3;
    SelectionEditAction first(a, b);
    SelectionEditAction second(b, c);
    // Equal ids mark the two as edits of the same kind, a condition for taking them together.
    EXPECT_EQ(first.mergeId(), second.mergeId());
    EXPECT_TRUE(first.merge(second));
    EXPECT_EQ(first.oldSelection, a);
    EXPECT_EQ(first.newSelection, c);
    EXPECT_EQ(first.localizationKey(), "action.selection");
    EXPECT_EQ(first.type(), 8);
}

TEST_F(SelectionToolFixture, TheSelectedPathLayersCoveredPointsAreSelected) {
    auto layer = contentLayer<PathLayer>("line");
    Path path;
    Path::Subpath sub;
    for (const Float2 p : {Float2{10, 10}, Float2{50, 10}, Float2{50, 50}}) sub.controlPoints.push_back({p, {}, {}});
    path.subpaths.push_back(sub);
    layer->path = path;
    SelectionTool& tool = use(mode(AreaMode::rect), layer->id());
    // The rectangle covers x from 40 to 60 and y from 0 to 60. The point at (10, 10) is outside
    // it; those at (50, 10) and (50, 50) are inside.
    stroke({{40, 0}, {60, 60}});
    const auto& chosen = state().selectedPathControlPoints;
    // An index is the subpath and then the point in it, so these are the second and third points
    // of the only subpath.
    EXPECT_EQ(chosen, (std::unordered_set<Path::ControlPointIndex>{{0, 1}, {0, 2}}));
    ASSERT_TRUE(tool.pathGizmo());
    EXPECT_TRUE(tool.pathGizmo()->superview()) << "the points are shown";
    EXPECT_EQ(tool.pathGizmo()->renderMode, PathGizmoRenderMode::selection);
    // The points are only displayed: the gizmo takes no touches of its own while the selection
    // tool is in use.
    EXPECT_FALSE(tool.pathGizmo()->isUserInteractionEnabled());
}

// ---- create mask ------------------------------------------------------------------------------

TEST_F(SelectionToolFixture, CreateMaskIsOneStepThatUndoesAndRedoes) {
    // A layer on either side of the masked one makes a mask put in the wrong place, or clipping
    // set on a neighbour, show up.
    auto lower = pixelLayer("lower");
    auto masked = pixelLayer("masked", filled(IntRect(0, 0, 20, 20), [](Int2) { return 0xFF0000FFu; }));
    auto upper = pixelLayer("upper");
    SelectionTool& tool = use(mode(AreaMode::rect), masked->id());
    stroke({{10, 12}, {40, 32}});
    const size_t before = steps();
    // The drawing's layers from the first drawn, by their ids' texts.
    const auto drawingLayers = [&] {
        // Looked up in the clip at each call, because undo and redo change the list between calls.
        std::vector<std::string> ids;
        for (const GUID& id : clip().drawings[drawing->id()]->layers) ids.push_back(id.text());
        return ids;
    };
    const std::vector<std::string> layersBefore = drawingLayers();
    tool.createMask();
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastStepName(), "action.create_mask");
    EXPECT_FALSE(selection());
    EXPECT_TRUE(masked->maskingData.clipping);
    // The new mask is selected afterwards, which is how the test learns its id. value() throws if
    // nothing is selected.
    const GUID maskId = ed().selectedLayer().value();
    auto mask = layerAs<PixelLayer>(clip().layers[maskId]);
    ASSERT_TRUE(mask);
    EXPECT_TRUE(mask->maskingData.hideMask);
    EXPECT_FALSE(mask->maskingData.clipping);
    // Drawn first, the mask is the base the masked layer clips to; the others keep their places.
    std::vector<std::string> masking = layersBefore;
    // Inserting at the masked layer's place moves it up by one: lower, masked, upper becomes
    // lower, mask, masked, upper.
    masking.insert(std::find(masking.begin(), masking.end(), masked->id().text()), maskId.text());
    EXPECT_EQ(drawingLayers(), masking) << "the mask right under the masked layer";
    EXPECT_FALSE(lower->maskingData.clipping);
    EXPECT_FALSE(upper->maskingData.clipping);
    const LayerImage image = imageOf(maskId);
    // The selection runs from (10, 12) to (40, 32), so the image keeps that origin and is 30 by 20
    // instead of the size of the canvas.
    EXPECT_EQ(image.area, IntRect(10, 12, 30, 20)) << "cropped to the selection";
    // The masked layer's own square ends at pixel 19, so a full alpha at (20, 20) shows that the
    // mask follows the selection and not what the layer has drawn.
    EXPECT_EQ(image.at({20, 20}) >> 24, 0xFFu);

    pemlark::undo(ed());
    ASSERT_TRUE(selection());
    EXPECT_FALSE(masked->maskingData.clipping);
    EXPECT_EQ(drawingLayers(), layersBefore);
    pemlark::redo(ed());
    EXPECT_FALSE(selection());
    EXPECT_TRUE(masked->maskingData.clipping);
    EXPECT_EQ(drawingLayers(), masking);
    // Compares area and pixels with the image from before the undo: redo has to restore the same
    // mask, under the same id.
    EXPECT_EQ(imageOf(maskId), image) << "redo brings the mask's pixels back";
}

// The frame as the clip draws it: the masked layer shows only inside the selection (outside it
// when the selection was inverted), the hidden mask nowhere, and undo brings the unmasked frame
// back.
TEST_F(SelectionToolFixture, CreateMaskShowsTheLayerOnlyWhereTheSelectionWas) {
    const Int2 size{clip().resolution.width, clip().resolution.height};
    ASSERT_EQ(ed().options().pixelLayerSize, size) << "the mask and the frame share their pixels";
    // Rendered before the band exists, as this is what the page must look like wherever the mask
    // hides the layer.
    const std::vector<uint32_t> empty = renderClipFrame(*engine, editor(), 1);
    // A band across the whole page, and a selection over its middle third that reaches above it.
    const IntRect band(0, size.y / 2 - 10, size.x, 20);
    auto layer = pixelLayer("band", filled(band, [](Int2) { return 0xFF2040C0u; }));
    const std::vector<uint32_t> unmasked = renderClipFrame(*engine, editor(), 1);
    // On a page 300 wide the selection would run from x = 100 to x = 200. Vertically it goes from
    // 15 above the band to 5 below it, so the whole height of the band is covered and only the
    // left and right edges cut it.
    const float left = float(size.x) / 3, right = float(size.x) * 2 / 3;
    const float top = float(band.origin.y) - 15, bottom = float(band.origin.y + band.size.y) + 5;
    // Guards the comparison below: if the band did not show at all, both reference frames would be
    // equal and a mask that does nothing would pass.
    ASSERT_NE(unmasked, empty);

    for (const bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "inverted" : "as drawn");
        SelectionTool& tool = use(mode(AreaMode::rect), layer->id());
        stroke({{left, top}, {right, bottom}});
        if (inverted) tool.invertSelection();
        tool.createMask();
        ASSERT_TRUE(layer->maskingData.clipping);
        const std::vector<uint32_t> masked = renderClipFrame(*engine, editor(), 1);
        keepFramePicture(masked, size.x, size.y, std::string("create-mask-") + (inverted ? "inverted" : "drawn") + ".png");
        int64_t compared = 0, wrong = 0;
        for (int64_t y = 0; y < size.y; ++y)
            for (int64_t x = 0; x < size.x; ++x) {
                // A pixel is judged by its centre. With an edge at x = 100, columns 98 to 101 are
                // left out and 102 is the first one compared inside.
                const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
                // Pixels the selection's outline crosses may be partly covered.
                if (std::abs(cx - left) < 2 || std::abs(cx - right) < 2 || std::abs(cy - top) < 2 || std::abs(cy - bottom) < 2)
                    continue;
                // Unequal works as an exclusive or: inverting swaps the inside and the outside
                // without a second formula.
                const bool selected = (cx > left && cx < right && cy > top && cy < bottom) != inverted;
                const size_t i = size_t(y * size.x + x);
                ++compared;
                wrong += masked[i] != (selected ? unmasked : empty)[i];
            }
        // Makes sure that leaving out the edges did not leave out most of the page, which would
        // make a count of no wrong pixels meaningless.
        EXPECT_GT(compared, size.x * size.y / 2);
        EXPECT_EQ(wrong, 0) << "pixels that are neither the band inside the selection nor the page outside it";

        // The band is shared by both rounds, so each one has to undo its mask. The undo also
        // brings the selection back, and it is cleared below so that the next round starts from
        // none.
        pemlark::undo(ed());
        EXPECT_FALSE(layer->maskingData.clipping);
        EXPECT_EQ(renderClipFrame(*engine, editor(), 1), unmasked) << "undone, the band shows whole again";
        tool.clearSelection();
    }
}

TEST_F(SelectionToolFixture, CreateMaskOverTheWholeCanvasKeepsItUncroppedAndSetsNoClippingWithoutALayer) {
    SelectionTool& tool = use(mode(AreaMode::rect));
    const Int2 size = ed().options().pixelLayerSize;
    // The rectangle goes 5 units past the canvas on every side. The mask's area has to stop at the
    // canvas, or its image would be larger than a pixel layer is.
    stroke({{-5, -5}, {float(size.x) + 5, float(size.y) + 5}});
    tool.createMask();
    // No layer was chosen beforehand, so a selected layer now can only be the mask, made without
    // one to clip to it.
    ASSERT_TRUE(ed().selectedLayer());
    EXPECT_EQ(imageOf(*ed().selectedLayer()).area, IntRect({0, 0}, size));
    EXPECT_EQ(lastStepName(), "action.create_mask");
}

// A selected placeholder (a new drawing's empty layer) becomes an empty pixel layer under its own
// id and name, clipped to the hidden mask made under it: what is painted into it later shows only
// inside the selection. One undo brings the placeholder back.
TEST_F(SelectionToolFixture, CreateMaskOnASelectedPlaceholderMasksItAsAnEmptyPixelLayer) {
    auto placeholder = contentLayer<PlaceholderLayer>("placeholder");
    placeholder->name = "Sketch";
    SelectionTool& tool = use(mode(AreaMode::rect), placeholder->id());
    stroke({{10, 12}, {40, 32}});
    const size_t before = steps();
    tool.createMask();
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastStepName(), "action.create_mask");
    // The same id now leads to a layer of another type. Pointers to the placeholder taken earlier
    // still refer to the old object, so the layer has to be looked up again.
    const auto masked = layerAs<PixelLayer>(clip().layers[placeholder->id()]);
    ASSERT_TRUE(masked) << "the placeholder became a pixel layer";
    EXPECT_EQ(masked->name, "Sketch");
    EXPECT_TRUE(masked->maskingData.clipping);
    const GUID maskId = ed().selectedLayer().value();
    // The mask needs an id of its own, since the placeholder's now belongs to the layer being
    // masked.
    ASSERT_NE(maskId, placeholder->id());
    const auto mask = layerAs<PixelLayer>(clip().layers[maskId]);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->name, localized("layer.mask_name"));
    EXPECT_TRUE(mask->maskingData.hideMask);
    // Where the layer is drawn among the drawing's layers; -1 when it is not there.
    const auto place = [&](const GUID& id) {
        const std::vector<GUID>& layers = clip().drawings[drawing->id()]->layers;
        const auto at = std::find(layers.begin(), layers.end(), id);
        return at == layers.end() ? -1 : int64_t(at - layers.begin());
    };
    // Needed before the next line: with the mask missing, its place would be -1, and a masked
    // layer at place 0 would satisfy 0 = -1 + 1.
    ASSERT_GE(place(maskId), 0);
    EXPECT_EQ(place(placeholder->id()), place(maskId) + 1) << "the mask right under it";

    pemlark::undo(ed());
    // Undo has to reverse the change of type too, and the lookup by id must find a placeholder
    // again.
    EXPECT_TRUE(layerAs<PlaceholderLayer>(clip().layers[placeholder->id()])) << "the placeholder is back";
    EXPECT_EQ(place(maskId), -1);
    EXPECT_TRUE(selection());
}

// ---- the mask beside rsvg-convert -------------------------------------------------------------

struct MaskTempDirectory {
    std::filesystem::path path;
    MaskTempDirectory() {
        // mkdtemp replaces the X's in the buffer it is given, so the pattern has to be a string
        // that can be written to. If it fails, path stays empty.
        std::string pattern = (std::filesystem::temp_directory_path() / "pemlark-mask-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    // The overload with an error code is used so that a failed removal does not throw out of the
    // destructor. For an empty path there is nothing to remove.
    ~MaskTempDirectory() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

TEST_F(SelectionToolFixture, ADrawnSelectionsMaskMatchesRsvgConvertAwayFromEdges) {
    if (test::runShell("command -v rsvg-convert") != 0) PEMLARK_MISSING() << "rsvg-convert is not installed";
    SelectionTool& tool = use(mode(AreaMode::rect));
    // The corners (20, 20) and (100, 80) make a rectangle of 80 by 60. The ellipse after it is
    // drawn in subtract mode from (40, 30) to (80, 70), a circle of radius 20 round (60, 50), and
    // cuts a hole into it.
    stroke({{20, 20}, {60, 50}, {100, 80}});
    (void)use(mode(AreaMode::ellipse, false, true));
    stroke({{40, 30}, {60, 50}, {80, 70}});
    ASSERT_TRUE(selection());
    ASSERT_EQ(selection()->areas.size(), 2u);
    tool.createMask();
    ASSERT_TRUE(ed().selectedLayer());
    const LayerImage mask = imageOf(*ed().selectedLayer());

    const Int2 size = ed().options().pixelLayerSize;
    MaskTempDirectory dir;
    const auto svg = dir.path / "mask.svg", png = dir.path / "mask.png";
    // The same two shapes with black standing for selected. The stream is a temporary, so the file
    // is written out and closed at the end of this statement, before the converter opens it.
    std::ofstream(svg) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << size.x << "\" height=\"" << size.y << "\">"
                       << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>"
                       << "<rect x=\"20\" y=\"20\" width=\"80\" height=\"60\" fill=\"black\"/>"
                       << "<ellipse cx=\"60\" cy=\"50\" rx=\"20\" ry=\"20\" fill=\"white\"/></svg>";
    std::string output;
    ASSERT_EQ(test::runShell("rsvg-convert -f png -o " + test::shellQuoted(png.string()) + " " + test::shellQuoted(svg.string()),
                             &output),
              0)
        << output;
    std::ifstream in(png, std::ios::binary);
    // The extra parentheses keep this from being read as the declaration of a function.
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> bytes(chars.size());
    std::memcpy(bytes.data(), chars.data(), chars.size());
    const Result<image::Image> drawn = image::decodePNG(bytes);
    ASSERT_TRUE(drawn);
    // The pixel index below steps by size.x per row, so a picture of another width would be read
    // askew.
    ASSERT_EQ(drawn->width, size.x);

    // Selected where inside the rectangle and outside the circle; pixels the outlines cross are
    // left out.
    const auto selectedAt = [](float x, float y) {
        const bool inRect = x > 20 && x < 100 && y > 20 && y < 80;
        // 400 is the radius of 20 squared, which saves taking a square root.
        const bool inCircle = (x - 60) * (x - 60) + (y - 50) * (y - 50) < 400;
        return inRect && !inCircle;
    };
    int compared = 0, differing = 0;
    for (int64_t y = 0; y < size.y; ++y)
        for (int64_t x = 0; x < size.x; ++x) {
            const float fx = float(x), fy = float(y);
            const bool centre = selectedAt(fx + 0.5f, fy + 0.5f);
            bool edge = false;
            // Tests four points one pixel diagonally from the centre. At the left side x = 19 and
            // x = 20 are dropped, as 19.5 and 20.5 lie on different sides of the edge at 20, while
            // 18 and 21 are compared. Smoothing may differ between the two renderers only in the
            // pixels dropped.
            for (const float dx : {-0.5f, 1.5f})
                for (const float dy : {-0.5f, 1.5f}) edge = edge || selectedAt(fx + dx, fy + dy) != centre;
            if (edge) continue;
            ++compared;
            // The mask says selected by its alpha and the picture by being dark. The picture is
            // only black, white and the greys between, so one colour channel of the four bytes is
            // enough.
            const bool ours = (mask.at({x, y}) >> 24) > 127;
            const bool theirs = int(drawn->pixels[size_t((y * size.x + x) * 4 + 1)]) < 128;
            differing += ours != theirs;
        }
    // A lower limit on the pixels compared, so that no differences cannot come from having left
    // nearly everything out.
    EXPECT_GT(compared, 8000);
    EXPECT_EQ(differing, 0);
}

// ---- one step each, end to end ----------------------------------------------------------------

TEST_F(SelectionToolFixture, FillSelectMaskAndPathAreOneStepEach) {
    auto layer = pixelLayer("canvas");
    ed().setColors({RGBColor(Float3{1, 0, 0}), RGBColor(Float3{1, 1, 1})});
    ed().setSelectedTool(ToolType::fill);
    ed().setSelectedLayer(layer->id());
    // Carries out the change of tool and layer, so whatever it does is over before the steps are
    // counted.
    ed().refresh();
    size_t before = steps();
    ed().toolOf<FillTool>(ToolType::fill).fill(screenOf({10, 10}), true);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastStepName(), "action.layer_fill");

    SelectionTool& selector = use(mode(AreaMode::rect), layer->id());
    // The count is taken afresh before every operation, so one that records too many steps does
    // not spoil the checks of those after it.
    before = steps();
    stroke({{10, 10}, {40, 30}, {60, 50}});
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastStepName(), "action.selection");

    before = steps();
    selector.createMask();
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastStepName(), "action.create_mask");

    ed().setSelectedTool(ToolType::path);
    // With no layer selected the tap cannot add to one that is already there.
    ed().setSelectedLayer(std::nullopt);
    ed().refresh();
    PathTool& pen = ed().toolOf<PathTool>(ToolType::path);
    before = steps();
    pen.handleTap(screenOf({90, 70}));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastStepName(), "action.layer_path");
}

// ---- controls ---------------------------------------------------------------------------------

TEST_F(SelectionToolFixture, TheToolbarFollowsTheState) {
    SelectionTool& tool = use(mode(AreaMode::freehand));
    const std::vector<ToolControls> controls = tool.createControls();
    ASSERT_EQ(controls.size(), 1u);
    const auto& items = *controls[0].expandingToolbarButtons;
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(controls[0].spacings->at(0), 0);
    // The items are held by a base type. A button of another kind or in another order gives null
    // here and is caught by the assertion before it is used.
    auto* add = dynamic_cast<SingleToolbarButton*>(items[0].get());
    auto* subtract = dynamic_cast<SingleToolbarButton*>(items[1].get());
    ASSERT_TRUE(add && subtract);
    EXPECT_TRUE(add->tintCondition());
    EXPECT_FALSE(subtract->tintCondition());
    // The conditions are asked again after the press, on the same buttons: they read the tool's
    // state at each call, so the toolbar need not be built anew. Add and subtract always show
    // opposite states here.
    subtract->press();
    EXPECT_TRUE(tool.state().subtractNewAreas);
    EXPECT_FALSE(add->tintCondition());
    EXPECT_TRUE(subtract->tintCondition());

    EXPECT_FALSE(items[4]->enabledCondition()) << "no selection, no layer, nothing to paste";
    // A selection without a single area is already enough to enable the last button; the condition
    // asks whether a selection is there, not what it covers.
    setSelection(ed(), Selection{});
    EXPECT_TRUE(items[4]->enabledCondition());
}

TEST_F(SelectionToolFixture, TheMoreListOffersAreaActionsOnlyForFinishedAreas) {
    SelectionTool& tool = use(mode(AreaMode::freehand, true));
    // Flattens the groups into one list of titles, asking the tool anew at each call because the
    // offer depends on the state of the area.
    const auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& group : tool.moreActions())
            for (const auto& action : group.actions) out.push_back(action.title);
        return out;
    };
    stroke({{20, 20}, {60, 20}, {60, 60}});  // open only
    const std::vector<std::string> open = titles();
    EXPECT_EQ(open.size(), 1u) << "copy only";
    // Finishing the open outline turns it into an area, and the three actions that need one join
    // the copy action.
    tool.finishUnfinishedArea(false);
    EXPECT_EQ(titles().size(), 4u) << "copy, invert, soft edge and create mask";
}

TEST(SelectionSoftEdgeFormat, ShowsOneDecimalAndPixels) {
    const AbsoluteFloatFormat format(AbsoluteFloatFormatOptions{.decimals = 1, .suffix = "px"});
    // The number of decimals is an upper limit: 12.5 keeps its digit, while 12.0 loses the zero
    // and the point with it.
    EXPECT_EQ(format.format(12.5f), "12.5px");
    EXPECT_EQ(format.format(12.0f), "12px");
}

}  // namespace
}  // namespace pemlark::test
