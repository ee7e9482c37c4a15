// The brush, eraser and smudge tools on a real editor: strokes through the pencil recogniser's
// bracket, one undo step each, the layer made or chosen for them, refused layers, taps that
// dismissed the colour picker, undo and redo while the tool holds the layer, the brush fallback,
// the controls, the size preview during a stroke and the hover preview.
#include "tests/testkit/WallClockMoves.hpp"
#include "tests/tools/BrushToolTestSupport.hpp"

#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditorLifecycle.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/SeededRandom.hpp"
#include "engine/editor/toolhost/PixelLayerTextureEditAction.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/popovers/BrushPreviewPopover.hpp"
#include "engine/toolkit/toolbar/ExpandingSliderToolbarItem.hpp"
#include "engine/tools/ToolScreen.hpp"
#include "engine/tools/brush/VectorLayerBrushSubTool.hpp"
#include "engine/tools/toolbox/ToolboxTool.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/json/Json.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pemlark {
namespace {

using test::hasPixels;

constexpr uint32_t WHITE_BGRA32 = 0xFFFFFFFFu;
// The paper covers x from 8 to 108 and y from 8 to 78. The usual test stroke from (20, 30) to (90,
// 50) runs inside it, so drawing there changes pixels without having to grow the layer.
constexpr IntRect PAPER{8, 8, 100, 70};

class BrushToolTest : public test::BrushToolFixture {
protected:
    std::shared_ptr<PixelLayer> paper(const std::string& id = "ink") {
        return pixelLayer(id, filled(PAPER, [](Int2) { return WHITE_BGRA32; }));
    }
    // The pixel edit record of the newest undo step.
    [[nodiscard]] std::shared_ptr<PixelLayerTextureEditAction> lastRecord() const {
        // Null stands both for an empty history and for a newest step without a pixel edit, so a
        // test asserts on the steps or on the record before it reads fields. Undoing or drawing
        // again changes which step this looks at.
        if (history().undoStack().empty()) return nullptr;
        // One step can hold several actions, as when a stroke also makes its layer, so the pixel
        // edit is searched for by type instead of being taken from a fixed place.
        for (const auto& action : history().undoStack().back().actions)
            if (auto record = std::dynamic_pointer_cast<PixelLayerTextureEditAction>(action)) return record;
        return nullptr;
    }
    // How many notifications of the name arrive while the body runs.
    template <class F>
    int countPosts(std::string_view name, F body) {
        // The callback writes into this local through a reference, so it has to be removed before
        // the function returns; a later post would otherwise write to a dead variable.
        int count = 0;
        const auto remover = ed().notifications().on(std::string(name), [&] { ++count; });
        body();
        remover();
        return count;
    }
    // Alerts are posted on a notification centre of their own and not on the editor's, so
    // countPosts cannot see them.
    template <class F>
    int countAlerts(F body) {
        int count = 0;
        const auto remover = Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&] { ++count; });
        body();
        remover();
        return count;
    }
    [[nodiscard]] int64_t layerCount() const { return clip().layers.count(); }
    // n samples 10 ms apart from t0 along y = 30, 10 points a sample up to the `moving`-th, then
    // still there.
    [[nodiscard]] PencilInputSet heldLine(int n, int moving, double t0) const {
        // With n = 8 and moving = 4, x runs 20, 30, 40, 50, 60 and then stays at 60 for three more
        // samples. The last far sample is x = 50, the fourth, which is enough for a hold. With
        // moving = n the line does not rest at all.
        PencilInputSet set;
        for (int i = 0; i < n; ++i)
            set.inputs.push_back(sample({20.0f + float(std::min(i, moving)) * 10, 30}, t0 + i * 0.01));
        return set;
    }
};

TEST_F(BrushToolTest, AStrokeIsOneUndoStepOfTheRegionItChanged) {
    const auto layer = paper();
    BrushTool& brush = use(ToolType::brush, layer->id());
    // The loaded brush and the raster sub-tool are preconditions: heldImage and the surface checks
    // below read the pixel sub-tool, and would say nothing about the stroke if another one were in
    // use.
    ASSERT_TRUE(brush.brush());
    ASSERT_EQ(brush.currentSubTool(), &brush.pixelSubTool());
    const test::LayerImage before = heldImage();
    EXPECT_EQ(before, imageOf(layer->id())) << "the surface holds the layer's pixels";
    EXPECT_TRUE(heldIsClearOutsideItsArea());

    const int added = countPosts(EditorNotifications::DID_ADD_BRUSH_STROKE, [&] { stroke(line({20, 30}, {90, 50}, 40)); });
    EXPECT_EQ(added, 1);
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(lastStepName(), "action.brush_stroke");
    const auto record = lastRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->key, "action.brush_stroke");
    EXPECT_EQ(record->oldLayerContentArea, PAPER);
    EXPECT_TRUE(record->oldContent) << "the old pixels of the region are kept";
    // The stroke leaves the layer's area where it was, so the space before and the space after
    // share one origin and the two rectangles can be compared directly. On a layer that grows,
    // this equality need not hold.
    EXPECT_EQ(record->undoTextureAreaInOldSpace, record->modifiedRegionInNewSpace);
    EXPECT_FALSE(record->newContent) << "the new pixels are read at the first undo";
    const test::LayerImage after = heldImage();
    EXPECT_NE(after, before);
    EXPECT_TRUE(heldIsClearOutsideItsArea());
    // The layer points at the very texture the tool draws in, not at a copy. That is why an undo
    // written into the surface is visible before anything is flushed.
    EXPECT_EQ(layer->temporaryTexture->sharedTexture.texture, *brush.pixelSubTool().tempSurface())
        << "the layer shows the surface";

    // The record holds no new pixels yet, so this undo has to read them before it overwrites them.
    // Without that the redo below would have nothing to put back.
    pemlark::undo(ed());
    EXPECT_EQ(heldImage(), before);
    EXPECT_EQ(flushedImage(layer->id()), before);
    pemlark::redo(ed());
    EXPECT_EQ(flushedImage(layer->id()), after);
    expectNoCaptureLeft();
}

// A change of layer keeps the surfaces for the next layer edited: they then hold its pixels and
// none of the layer before (nor of the stroke drawn there), and nothing at all on a layer of no
// pixels or on no layer; putting the tool away gives them back.
TEST_F(BrushToolTest, AChangeOfLayerKeepsTheSurfacesWithOnlyTheNewLayersPixels) {
    const auto first = paper();
    // This area lies wholly inside the first layer's, so anything left over from the first shows
    // up outside it. The colours change with x to reveal a shift; x is at most 69, so A0 + x stays
    // below FF and does not carry into the next channel.
    const auto second = pixelLayer("second", filled(IntRect{30, 20, 40, 30}, [](Int2 p) { return 0xFF2040A0u + uint32_t(p.x); }));
    const auto path = contentLayer<PathLayer>("path");
    BrushTool& brush = use(ToolType::brush, first->id());
    stroke(line({20, 30}, {90, 50}, 40));
    ASSERT_TRUE(brush.pixelSubTool().tempSurface());
    // The id is taken before the layer changes, so the checks below compare identity. A fresh
    // surface with the right pixels would not pass.
    const GUID surface = brush.pixelSubTool().tempSurface()->id();
    // The choice of layer, the flag and the refresh belong together here: the checks after each
    // call expect the tool to have already taken up the new layer.
    const auto select = [&](const std::optional<GUID>& id) {
        ed().setSelectedLayer(id);
        ed().setNeedsRefresh(RefreshFlags::changeDrawingLayer);
        ed().refresh();
    };
    select(second->id());
    ASSERT_EQ(brush.currentSubTool(), &brush.pixelSubTool());
    ASSERT_TRUE(brush.pixelSubTool().tempSurface());
    EXPECT_EQ(brush.pixelSubTool().tempSurface()->id(), surface) << "the surface is kept";
    EXPECT_EQ(heldImage(), imageOf(second->id()));
    EXPECT_TRUE(heldIsClearOutsideItsArea());
    // Each pass goes back to the second layer and draws on it first, so the surfaces are filled
    // again before the change to a layer without pixels has to clear them.
    for (const std::optional<GUID>& other : {std::optional<GUID>(path->id()), std::optional<GUID>()}) {
        SCOPED_TRACE(other ? "a path layer" : "no layer");
        select(second->id());
        stroke(line({35, 25}, {60, 40}, 20));
        select(other);
        const PixelLayerBrushSubTool& sub = brush.pixelSubTool();
        ASSERT_EQ(brush.currentSubTool(), &sub);
        ASSERT_TRUE(sub.tempSurface());
        EXPECT_EQ(sub.tempSurface()->id(), surface);
        // The whole surface is read instead of a layer's area, because with no pixel layer held
        // there is no area that could tell which pixels are allowed.
        const std::vector<uint32_t> pixels = pixelsOf(*sub.tempSurface());
        EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0; }));
    }
    ed().setSelectedTool(ToolType::selection);
    ed().refresh();
    expectNoCaptureLeft();
}

TEST_F(BrushToolTest, EachKindNamesItsStrokes) {
    const auto layer = paper();
    for (const auto& [kind, key] : {std::pair{ToolType::brush, "action.brush_stroke"},
                                    std::pair{ToolType::eraser, "action.eraser_stroke"},
                                    std::pair{ToolType::smudge, "action.smudge_stroke"}}) {
        SCOPED_TRACE(key);
        BrushTool& tool = use(kind, layer->id());
        EXPECT_EQ(tool.currentSubTool()->localizationKey(), key);
        // All three kinds draw on one layer and the history keeps growing, so each pass counts
        // from its own starting point.
        const size_t before = steps();
        stroke(line({20, 20}, {80, 60}, 30));
        ASSERT_EQ(steps(), before + 1);
        EXPECT_EQ(lastStepName(), key);
        EXPECT_EQ(lastRecord()->key, key);
    }
    // The loop ended on the smudge tool, so that is the tool in use here. Its vector sub-tool
    // shares the raster one's key, while the eraser and the brush have separate keys for vector
    // strokes.
    EXPECT_EQ(tool().vectorSubTool().localizationKey(), "action.smudge_stroke");
    EXPECT_EQ(use(ToolType::eraser, layer->id()).vectorSubTool().localizationKey(), "action.vector_eraser_stroke");
    EXPECT_EQ(use(ToolType::brush, layer->id()).vectorSubTool().localizationKey(), "action.vector_brush_stroke");
}

TEST_F(BrushToolTest, UndoWhileTheLayerIsHeldGoesToTheSurfacesAndReachesTheLayerAtTheFlush) {
    const auto layer = paper();
    BrushTool& brush = use(ToolType::brush, layer->id());
    const test::LayerImage before = heldImage();
    stroke(line({20, 30}, {90, 50}, 40));
    const test::LayerImage after = heldImage();
    ASSERT_TRUE(brush.pixelSubTool().isEditing(layer->id()));
    // The layer's own texture has the stroke only once written back.
    flush(ed());
    // Without this flush the layer's own texture would still be the one from before the stroke,
    // and the later check that an undo leaves that texture alone could not tell the two states
    // apart.
    ASSERT_EQ(imageOf(layer->id()), after);
    ASSERT_TRUE(brush.pixelSubTool().isEditing(layer->id())) << "the tool holds the layer again after the flush";

    pemlark::undo(ed());
    EXPECT_EQ(heldImage(), before) << "shown at once";
    ASSERT_TRUE(layer->temporaryTexture);
    // The content area has to go back together with the pixels, since the layer is drawn from the
    // surface by this area until the flush.
    EXPECT_EQ(layer->temporaryTexture->contentArea, before.area);
    // Between an undo and the flush the surface and the layer's own texture disagree on purpose.
    // Code that reads the layer's texture directly has to flush first, as the next check does.
    EXPECT_EQ(imageOf(layer->id()), after) << "the layer's texture waits for the flush";
    EXPECT_EQ(flushedImage(layer->id()), before);
    pemlark::redo(ed());
    EXPECT_EQ(heldImage(), after);
    EXPECT_EQ(flushedImage(layer->id()), after);
}

// The wall clock moved between two strokes, each written back into the layer before the next: the
// second reaches the layer all the same, and an undo of it too. Ahead then back is a stroke made
// under a clock two days ahead (the layer keeps that date) and one after it was put right.
TEST_F(BrushToolTest, AWallClockSetBackOrAheadBetweenStrokesLosesNoStroke) {
    // The number goes into the layer's id, because layers of earlier passes stay in the clip and
    // an id must not come up twice.
    int n = 0;
    for (const test::WallClockMove& c : test::WALL_CLOCK_MOVES) {
        SCOPED_TRACE(c.label);
        // Each pass starts again from the real date, so the moves of one case do not add up with
        // those of the case before.
        ManualWallClock clock(Date::now());
        const auto layer = paper("ink." + std::to_string(++n));
        use(ToolType::brush, layer->id());
        // The clock moves after the tool has taken the layer and before the stroke. The second
        // move likewise comes after the first stroke was flushed, so each stroke and its
        // write-back run under one setting of the clock.
        clock.advance(c.beforeFirst);
        stroke(line({20, 30}, {90, 50}, 40));
        const test::LayerImage first = heldImage();
        EXPECT_EQ(flushedImage(layer->id()), first);
        clock.advance(c.beforeSecond);
        stroke(line({20, 60}, {90, 20}, 40));
        const test::LayerImage second = heldImage();
        // The two images must differ, or a second flush that was wrongly skipped would go
        // unnoticed in the comparison below.
        ASSERT_NE(second, first);
        EXPECT_EQ(flushedImage(layer->id()), second) << "the second stroke reaches the layer";
        pemlark::undo(ed());
        EXPECT_EQ(flushedImage(layer->id()), first) << "and so does its undo";
        // Leaving the brush ends its hold on this pass's layer before the next pass brings in
        // another clock and another layer.
        ed().setSelectedTool(ToolType::selection);
        ed().refresh();
    }
}

TEST_F(BrushToolTest, AFirstStrokeOnAnEmptyLayerStoresNoOldPixelsAndItsUndoEmptiesTheLayer) {
    const auto layer = pixelLayer("empty");
    use(ToolType::brush, layer->id());
    EXPECT_EQ(heldImage().area, IntRect::zero);
    stroke(line({30, 30}, {60, 40}, 20));
    ASSERT_EQ(steps(), 1u);
    const auto record = lastRecord();
    EXPECT_FALSE(record->oldContent);
    EXPECT_EQ(record->oldLayerContentArea, IntRect::zero);
    // There is no old area, so there are no pixels to copy back: undoing this step means making
    // the layer empty again.
    EXPECT_EQ(record->undoTextureAreaInOldSpace, IntRect::zero);
    // Reading the flushed image also gives the layer a texture of its own. The last check then
    // sees a texture that was dropped by the undo, not one that had never been made.
    EXPECT_TRUE(hasPixels(flushedImage(layer->id()).area));
    pemlark::undo(ed());
    EXPECT_FALSE(hasPixels(flushedImage(layer->id()).area));
    EXPECT_FALSE(textureOf(*layer)) << "the layer is left without a texture";
}

TEST_F(BrushToolTest, WithoutAHistoryStrokesStayInTheSurfaceAndRecordNothing) {
    const auto layer = paper();
    const test::LayerImage before = imageOf(layer->id());
    // The fixture's own tool lets go of the layer first. Two editors holding it at once would both
    // want to set its temporary texture.
    ed().setSelectedTool(ToolType::selection);
    ed().refresh();
    // An Editor of the same clip without a history, as a brush editor is.
    EditorOptions options;
    // Format and layer size match the fixture's editor, so the surface of this one can be compared
    // pixel by pixel with the image read from the layer.
    options.pixelFormat = TexturePixelFormat::bgra8;
    options.pixelLayerSize = ed().options().pixelLayerSize;
    const auto alone = Editor::make(engine, canvas, clip().getLayerResolver(), ed().projectResources(), options, EditorState{});
    alone->setSelectedTool(ToolType::brush);
    alone->setSelectedLayer(layer->id());
    alone->setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changeDrawingLayer);
    alone->refresh();
    auto& brush = dynamic_cast<BrushTool&>(*alone->activeTool());
    ASSERT_TRUE(brush.pixelSubTool().tempSurface());
    EXPECT_FALSE(brush.pixelSubTool().tempSurfaceCopy()) << "no copy before the stroke is kept";

    // The fixture's stroke helper drives the fixture's editor, so the stroke is given to this tool
    // by hand: begin, sets of samples with a render after each, then end.
    brush.strokes().pencilInputsDidBegin();
    const double t0 = ui::mediaTime();
    const std::vector<Float2> points = line({20, 30}, {90, 50}, 40);
    // Four samples 1/120 s apart go into a set, and the canvas renders between sets, so the marks
    // are made over several frames as in a live stroke. The inner bound cuts the last set short
    // when the count is no multiple of four.
    for (size_t i = 0; i < points.size(); i += 4) {
        PencilInputSet set;
        for (size_t j = i; j < std::min(points.size(), i + 4); ++j)
            set.inputs.push_back(sample(points[j], t0 + double(j) / 120));
        brush.strokes().didReceive(set);
        alone->canvasDelegate()->renderPreDisplay(canvas->renderQueue());
    }
    brush.strokes().pencilInputsDidEnd(false);
    alone->refresh();
    EXPECT_EQ(steps(), 0u);
    const PixelLayerBrushSubTool& sub = brush.pixelSubTool();
    ASSERT_TRUE(sub.tempSurface());
    // heldImage reads the fixture's tool, so this editor's surface is wrapped into an image by
    // hand. It covers the whole surface and is then cropped to the paper to match the layer's
    // pixels.
    const test::LayerImage whole{IntRect({0, 0}, sub.tempSurface()->size()), pixelsOf(*sub.tempSurface())};
    EXPECT_NE(whole.crop(PAPER), before.pixels) << "the stroke stays in the surface";
    // The tool still holds the layer during this flush. If the stroke had marked the layer as
    // changed, the surface would be written back here and the comparison below would fail.
    flushWithoutLeavingTools(*alone);
    EXPECT_EQ(imageOf(layer->id()), before) << "and never dates the layer for a flush";
    // The tool is put away while its editor still exists, so that the layer is not left showing a
    // surface of an editor that is gone.
    alone->setSelectedTool(std::nullopt);
    alone->refresh();
}

TEST_F(BrushToolTest, AFlushAfterTheEraserEmptiedTheLayerDropsItsTexture) {
    const auto layer = pixelLayer("small", filled(IntRect(40, 40, 10, 10), [](Int2) { return WHITE_BGRA32; }));
    BrushTool& eraser = use(ToolType::eraser, layer->id());
    // The patch is 10 by 10 and the stroke crosses it at y = 45, its middle, so a tip this wide
    // clears it completely in one stroke.
    eraser.controls().setBrushSize(200);
    ed().refresh();
    stroke(line({20, 45}, {70, 45}, 30));
    ASSERT_EQ(steps(), 1u);
    // The area is measured before any flush. The zero size found here is what lets the flush drop
    // the texture instead of storing a blank one.
    EXPECT_EQ(eraser.pixelSubTool().layerContentArea(), IntRect::zero) << "the bounds are measured again";
    flush(ed());
    EXPECT_FALSE(textureOf(*layer));
    // The layer has no texture at this point, so the undo must make one again from the old pixels
    // kept in the record, at the old place and size.
    pemlark::undo(ed());
    EXPECT_EQ(flushedImage(layer->id()).area, IntRect(40, 40, 10, 10));
}

// A held layer an undo takes away while the surfaces are ahead of its texture (a pasted layer,
// erased, then its stroke and its paste undone): its texture takes the surfaces' pixels, as the
// undo leaves it, and a copy of the erased layer on the clipboard keeps the erased pixels.
TEST_F(BrushToolTest, AHeldLayerAnUndoTakesAwayKeepsTheUndonePixelsAndTheClipboardsCopyStays) {
    for (const bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "copied to the clipboard once erased" : "owning its texture alone");
        const GUID id(copied ? "pasted and copied" : "pasted");
        // The paste is played as one step made of the added layer and the changed drawing. Undoing
        // it must take the layer out of both, and the redo at the end must put it back in both.
        history().beginEdits();
        const auto layer = pixelLayer(id.text(), filled(PAPER, [](Int2) { return WHITE_BGRA32; }));
        history().registerAddedLayer(layer, clip(), false);
        history().registerModifiedDrawing(*drawing, clip());
        history().endEdits();
        const test::LayerImage pasted = imageOf(layer->id());

        use(ToolType::eraser, layer->id());
        stroke(line({20, 30}, {90, 50}, 40));
        // The flush puts the erased pixels into the layer's own texture before the clipboard
        // starts to share it. Otherwise the copy would hold the pasted pixels and could not show
        // whether it is kept apart.
        flush(ed());
        const test::LayerImage erased = imageOf(layer->id());
        ASSERT_NE(erased, pasted);
        const SharedTexture::Owner clipboard{SharedTexture::Owner::OwnerType::clipboard, GUID("copy of " + id.text())};
        // From here two owners name one texture. Writing the undone pixels back for the layer must
        // not go into that shared texture, or the clipboard's copy would change with it.
        if (copied) resources().addSharedOwner(*textureOf(*layer), layer->owner(), clipboard);
        // The tool has to hold the layer again after the flush, because only then does the first
        // undo go to the surfaces and leave the texture behind them, which is the state under
        // test.
        ASSERT_TRUE(tool().pixelSubTool().isEditing(layer->id()));
        pemlark::undo(ed());  // the stroke, into the surfaces
        pemlark::undo(ed());  // the paste: the layer goes
        ASSERT_FALSE(clip().layers[layer->id()]);
        // The layer is no longer in the clip, yet its pending pixels still have to be written: the
        // redo step brings back the same layer and reads its texture.
        flush(ed());
        EXPECT_EQ(imageOf(layer->id()), pasted) << "the texture the redo puts back";
        if (copied) EXPECT_EQ(imageOf(clipboard), erased) << "the clipboard's copy";
        pemlark::redo(ed());
        ASSERT_TRUE(clip().layers[layer->id()]);
        EXPECT_EQ(flushedImage(layer->id()), pasted);
        // Choosing no layer releases this pass's layer before the next pass adds one of its own.
        use(ToolType::brush, std::nullopt);
    }
}

TEST_F(BrushToolTest, HiddenOrLockedLayersAlertAndDropTheStroke) {
    for (const bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "hidden" : "locked");
        const auto layer = paper(hidden ? "hidden" : "locked");
        use(ToolType::brush, layer->id());
        const test::LayerImage before = heldImage();
        // The layer changes after the tool has taken it, and no refresh follows. The refusal
        // therefore depends on the layer's state when the stroke comes, not on what the tool saw
        // when the layer was chosen.
        if (hidden) layer->visible = false;
        else layer->locked = true;
        const size_t stepsBefore = steps();
        const int alerts = countAlerts([&] { stroke(line({20, 30}, {90, 50}, 40)); });
        EXPECT_EQ(alerts, 1);
        EXPECT_EQ(steps(), stepsBefore);
        EXPECT_EQ(heldImage(), before);
    }
}

TEST_F(BrushToolTest, TheEraserAndTheSmudgeOnNoLayerCreateNothing) {
    // Unlike the brush, these two work on pixels that are already there, so a new layer would give
    // them nothing to do. The brush's different rule is tested next.
    for (const ToolType kind : {ToolType::eraser, ToolType::smudge}) {
        SCOPED_TRACE(int64_t(kind));
        use(kind, std::nullopt);
        const int64_t layers = layerCount();
        stroke(line({20, 30}, {90, 50}, 40));
        EXPECT_EQ(layerCount(), layers);
        EXPECT_EQ(steps(), 0u);
        EXPECT_FALSE(ed().selectedLayer());
    }
}

TEST_F(BrushToolTest, TheBrushOnNoLayerMakesAPixelLayerAtItsFirstStroke) {
    use(ToolType::brush, std::nullopt);
    const int64_t layers = layerCount();
    stroke(line({20, 30}, {90, 50}, 40));
    // Making the layer and drawing in it share one step, so the single undo below takes both away.
    // As two steps, the first undo would leave an empty layer behind.
    ASSERT_EQ(steps(), 1u);
    ASSERT_TRUE(ed().selectedLayer());
    const auto made = std::dynamic_pointer_cast<PixelLayer>(clip().layers[*ed().selectedLayer()]);
    ASSERT_TRUE(made) << "a pixel layer is selected";
    // The count is only required to grow, because the new pixel layer may need other layers made
    // along with it.
    EXPECT_GT(layerCount(), layers);
    EXPECT_TRUE(tool().pixelSubTool().isEditing(made->id()));
    EXPECT_TRUE(hasPixels(flushedImage(made->id()).area));
    // The shared pointer keeps the layer object alive after the undo has taken it out of the clip,
    // so its id and its texture can still be asked for.
    pemlark::undo(ed());
    EXPECT_FALSE(clip().layers[made->id()]) << "undo takes the layer away";
    EXPECT_FALSE(textureOf(*made));
}

// With the background (or another layer that takes no drawing) chosen in the timeline, a stroke
// draws into a new pixel layer of a new frame-by-frame layer above it, which is then chosen: the
// new frame-by-frame layer was left unchosen, the stroke found no drawing to draw in and drew
// nothing, and every stroke after it added another empty layer.
TEST_F(BrushToolTest, TheBrushOnTheBackgroundDrawsInANewLayerAboveIt) {
    const auto background = addLayer(editor(), AddLayerAction{LayerType::background, {}, {}, {}, 0, false});
    ASSERT_TRUE(background);
    selectLayer(editor(), *background, true);
    use(ToolType::brush, ed().selectedLayer());
    // This is a copy, while `order` below is a reference to the clip's live list. Comparing the
    // two shows what each stroke added.
    const std::vector<GUID> orderBefore = clip().data.animationLayerOrder;
    const size_t stepsBefore = steps();
    stroke(line({20, 30}, {90, 50}, 40));
    ASSERT_EQ(steps(), stepsBefore + 1) << "the stroke is one undo step";
    ASSERT_TRUE(ed().selectedLayer());
    const auto made = std::dynamic_pointer_cast<PixelLayer>(clip().layers[*ed().selectedLayer()]);
    ASSERT_TRUE(made) << "a pixel layer is chosen";
    EXPECT_TRUE(hasPixels(flushedImage(made->id()).area)) << "the stroke drew";
    const std::vector<GUID>& order = clip().data.animationLayerOrder;
    ASSERT_EQ(order.size(), orderBefore.size() + 1);
    const auto at = std::find(order.begin(), order.end(), *background);
    ASSERT_NE(at + 1, order.end());
    // The order runs from the bottom up, so the entry after the background is the layer directly
    // above it.
    EXPECT_EQ(state().selectedAnimationLayer, *(at + 1)) << "the new frame-by-frame layer above the background";
    ASSERT_TRUE(made->drawingId && clip().drawings[*made->drawingId]);
    // The link is followed from the pixel layer to its drawing and on to the timeline layer. This
    // rules out a stroke that landed in some other layer's drawing while the right timeline layer
    // was chosen.
    EXPECT_EQ(clip().drawings[*made->drawingId]->layerId, *(at + 1));

    // The next stroke draws in the same layer.
    stroke(line({20, 60}, {90, 60}, 40));
    EXPECT_EQ(steps(), stepsBefore + 2);
    EXPECT_EQ(ed().selectedLayer(), made->id());
    EXPECT_EQ(order.size(), orderBefore.size() + 1) << "no other layer";
    // Two undos match the two strokes. The second stroke added no layers, so the order goes back
    // with the undo of the first.
    pemlark::undo(ed());
    pemlark::undo(ed());
    EXPECT_EQ(clip().data.animationLayerOrder, orderBefore) << "the first stroke's undo takes its layers away";
}

TEST_F(BrushToolTest, AnExpandedGroupGetsTheNewLayerLastAndACollapsedOneAbove) {
    for (const bool collapsed : {false, true}) {
        SCOPED_TRACE(collapsed ? "collapsed" : "expanded");
        // Both passes work in the same drawing, so the tag keeps their ids apart.
        const std::string tag = collapsed ? "c" : "e";
        const auto child = paper("child" + tag);
        const auto g = group("group" + tag, {child->id()});
        g->collapsed = collapsed;
        // The group itself is chosen and not its child, so the stroke has no pixel layer to go
        // into and must decide where a new one belongs.
        use(ToolType::brush, g->id());
        stroke(line({20, 30}, {90, 50}, 40));
        ASSERT_TRUE(ed().selectedLayer());
        const GUID made = *ed().selectedLayer();
        ASSERT_NE(made, g->id());
        const auto layer = clip().layers[made];
        ASSERT_TRUE(layer && layer->type() == LayerType::pixel);
        if (collapsed) {
            // The new layer must not end up inside a collapsed group, where it would not be seen
            // in the list. It becomes a neighbour of the group in the drawing's own order.
            EXPECT_FALSE(layer->parentGroupId);
            const auto& order = drawing->layers;
            const auto at = std::find(order.begin(), order.end(), g->id());
            ASSERT_NE(at, order.end());
            ASSERT_NE(at + 1, order.end());
            EXPECT_EQ(*(at + 1), made) << "directly above the group";
        } else {
            // Membership is stored twice, in the layer's parent id and in the group's list of
            // children, and both sides have to agree.
            EXPECT_EQ(layer->parentGroupId, g->id());
            EXPECT_EQ(g->children.back(), made);
        }
    }
}

TEST_F(BrushToolTest, AStrokeOnAPlaceholderReplacesItByAPixelLayerOfItsId) {
    const auto placeholder = contentLayer<PlaceholderLayer>("spot");
    BrushTool& brush = use(ToolType::brush, placeholder->id());
    EXPECT_TRUE(brush.strokes().isValidBrushTarget(placeholder.get()));
    EXPECT_EQ(heldImage().area, IntRect::zero);
    stroke(line({20, 30}, {90, 50}, 40));
    // The layer is looked up again by its id, because `placeholder` still points at the old
    // object, which the clip no longer holds.
    const auto layer = clip().layers[GUID("spot")];
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->type(), LayerType::pixel);
    EXPECT_FALSE(lastRecord()->oldContent) << "a replaced placeholder keeps no old pixels";
    EXPECT_TRUE(hasPixels(flushedImage(GUID("spot")).area));
}

// The replacement of a placeholder refreshes the editor at once, in the middle of the stroke's
// commit, and that refresh may move the selection: here the placeholder lies in a drawing of
// another timeline layer than the chosen one, and the refresh puts the selection back on the
// chosen layer's drawing. The stroke still goes into the layer it was drawn on, with its surface;
// the brush moves to the selected layer only once the commit is done, and at no time do two
// layers show one surface.
TEST_F(BrushToolTest, ASelectionMovedByARefreshInTheCommitLeavesTheStrokeInTheLayerItWasDrawnOn) {
    const auto ink = paper();
    const test::LayerImage inkPixels = imageOf(ink->id());
    (void)addTimelineLayer(clip(), "other", {{1, 4}});
    const auto elsewhere = clip().drawings[GUID("other.1")];
    // The placeholder goes into the other drawing and into the clip's layers by hand, since it
    // must lie outside the drawing of the chosen timeline layer for the refresh to move the
    // selection.
    const auto placeholder = std::make_shared<PlaceholderLayer>(GUID("spot"));
    elsewhere->add(*placeholder);
    clip().layers.add(placeholder);
    clip().markLayerAsAdded(placeholder->id());
    BrushTool& brush = use(ToolType::brush, placeholder->id());
    // The brush has to hold the placeholder before the stroke, although another timeline layer is
    // chosen; otherwise the selection would have nothing to move away from.
    ASSERT_EQ(brush.pixelSubTool().currentLayer(), placeholder->id());

    // Every refresh in the commit sees the layer the brush holds show the surface, and no other.
    std::vector<std::string> shared;
    // The state in the middle of the commit is visible only from inside its refreshes. Findings
    // are collected as text and compared after the stroke, so a failure names the surface.
    const auto watch = ed().notifications().on(std::string(EditorNotifications::DID_REFRESH), [&] {
        const auto shown = [&](const GUID& id) -> std::optional<TextureHandle> {
            const auto layer = layerAs<PixelLayer>(clip().layers[id]);
            // As long as the spot is still a placeholder the cast gives null, which counts as
            // showing no surface. The same holds for a pixel layer drawn from its own texture.
            if (!layer || !layer->temporaryTexture) return std::nullopt;
            return layer->temporaryTexture->sharedTexture.texture;
        };
        // The first test is needed because two empty optionals compare equal: without it, two
        // layers that show no surface would be reported as sharing one.
        if (shown(ink->id()) && shown(ink->id()) == shown(placeholder->id()))
            shared.push_back("ink and spot show the surface " + shown(ink->id())->id().text());
    });
    stroke(line({20, 30}, {90, 50}, 40));
    watch();
    EXPECT_EQ(shared, std::vector<std::string>{});

    // This confirms the premise. If the refresh had left the selection alone, the checks below
    // would pass without testing the move.
    ASSERT_EQ(ed().selectedLayer(), ink->id()) << "the refresh in the commit moved the selection";
    const auto spot = layerAs<PixelLayer>(clip().layers[GUID("spot")]);
    ASSERT_TRUE(spot) << "the placeholder is a pixel layer now";
    ASSERT_EQ(steps(), 1u);
    ASSERT_TRUE(lastRecord());
    EXPECT_EQ(lastRecord()->layerId, spot->id()) << "the stroke's record names the layer it was drawn on";
    const PixelLayerBrushSubTool& sub = brush.pixelSubTool();
    EXPECT_TRUE(sub.isEditing(ink->id())) << "once the commit is done the brush follows the selection";
    // The stroke's pixels have to be in the layer's own texture before the surface is given to the
    // other layer, since after that nothing else holds them.
    EXPECT_FALSE(spot->temporaryTexture) << "the stroke's layer shows its own texture again";
    ASSERT_TRUE(ink->temporaryTexture && sub.tempSurface());
    EXPECT_EQ(ink->temporaryTexture->sharedTexture.texture, *sub.tempSurface());
    EXPECT_EQ(heldImage(), inkPixels) << "the surface holds the selected layer's pixels, without the stroke";
    // This reads the texture without a flush, so it shows that the move to the other layer itself
    // wrote the stroke back.
    EXPECT_TRUE(hasPixels(imageOf(spot->id()).area)) << "the stroke reached its layer's texture";
    EXPECT_EQ(flushedImage(ink->id()), inkPixels);

    pemlark::undo(ed());
    EXPECT_EQ(clip().layers[GUID("spot")]->type(), LayerType::placeholder) << "undo puts the placeholder back";
    EXPECT_EQ(flushedImage(ink->id()), inkPixels);
    pemlark::redo(ed());
    EXPECT_TRUE(hasPixels(flushedImage(GUID("spot")).area));
    EXPECT_EQ(flushedImage(ink->id()), inkPixels);
    ed().setSelectedTool(ToolType::selection);
    ed().refresh();
    expectNoCaptureLeft();
}

TEST_F(BrushToolTest, TargetsFollowTheSubToolInUse) {
    const auto pixel = paper();
    const auto vector = addSquare(clip(), *drawing, "vector", Rect({10, 10}, {20, 20}));
    const auto placeholder = contentLayer<PlaceholderLayer>("spot");
    BrushTool& brush = use(ToolType::brush, pixel->id());
    // Having no layer is acceptable for the brush because it makes one, and a placeholder because
    // the stroke replaces it.
    EXPECT_TRUE(brush.strokes().isValidBrushTarget(nullptr));
    EXPECT_TRUE(brush.strokes().isValidBrushTarget(placeholder.get()));
    EXPECT_TRUE(brush.strokes().isValidBrushTarget(pixel.get()));
    EXPECT_FALSE(brush.strokes().isValidBrushTarget(vector.get()));
    // The eraser draws vector shapes on a vector layer.
    BrushTool& eraser = use(ToolType::eraser, vector->id());
    ASSERT_EQ(eraser.currentSubTool(), &eraser.vectorSubTool());
    EXPECT_TRUE(eraser.strokes().isValidBrushTarget(vector.get()));
    // This is the same pixel layer the brush accepted above. What counts as a target depends on
    // the sub-tool in use and not on the layer alone.
    EXPECT_FALSE(eraser.strokes().isValidBrushTarget(pixel.get()));
    // Back on the pixel layer the raster sub-tool takes over.
    use(ToolType::eraser, pixel->id());
    // The reference from the earlier call still names the eraser, since the editor keeps one tool
    // per kind. The change of layer switches its sub-tool in place.
    EXPECT_EQ(eraser.currentSubTool(), &eraser.pixelSubTool());
}

TEST_F(BrushToolTest, RenderOverridesSkipGroupsOutsideADrawingAndTheEraserTakesAPathsGroup) {
    const auto path = contentLayer<PathLayer>("path");
    const auto inner = group("inner", {path->id()});
    const auto outer = group("outer", {inner->id()});
    inner->drawingId.reset();  // only the drawing's own layers name it
    BrushTool& brush = use(ToolType::brush, inner->id());
    EXPECT_FALSE(brush.getLayersForRenderOverride()) << "a group without a drawing";
    // The outer group still has its drawing id, so it shows that being a group is no reason to be
    // skipped; the missing drawing is.
    use(ToolType::brush, outer->id());
    EXPECT_EQ(brush.getLayersForRenderOverride(), (std::unordered_set<GUID>{outer->id()})) << "a drawing's group";
    use(ToolType::brush, path->id());
    EXPECT_EQ(brush.getLayersForRenderOverride(), (std::unordered_set<GUID>{path->id()}));
    BrushTool& eraser = use(ToolType::eraser, path->id());
    // By default the eraser reaches the other paths of the group as well, so the group that
    // directly holds the path is overridden. With the option below set, the override narrows to
    // the path itself.
    EXPECT_EQ(eraser.getLayersForRenderOverride(), (std::unordered_set<GUID>{inner->id()}));
    BrushToolState state = eraser.controls().state();
    state.eraseOnlySelectedPathLayers = true;
    eraser.controls().setState(state);
    // No refresh comes between the change of state and this check, so the set is worked out from
    // the current state at each call.
    EXPECT_EQ(eraser.getLayersForRenderOverride(), (std::unordered_set<GUID>{path->id()}));
    use(ToolType::brush, std::nullopt);
    EXPECT_FALSE(brush.getLayersForRenderOverride());
}

TEST_F(BrushToolTest, UndoIsRefusedAndThePipetteAfterFiveSamplesWhileAStrokeIsOpen) {
    const auto layer = paper();
    BrushTool& brush = use(ToolType::brush, layer->id());
    EXPECT_TRUE(brush.isUndoRedoCurrentlyAllowed());
    EXPECT_TRUE(brush.shapeEditing().isAutoShapeAvailable());
    pencil().beginStroke();
    EXPECT_TRUE(brush.strokes().duringStroke());
    EXPECT_FALSE(brush.isUndoRedoCurrentlyAllowed());
    // Samples one by one until five have made marks: the pipette is refused from then on.
    const double t0 = ui::mediaTime();
    // Samples given to the tool and samples that made marks need not keep step, so the loop goes
    // by the marks counted in the brush's stroke. Forty passes are a bound, not the expected
    // number.
    for (int i = 0; i < 40; ++i) {
        const auto stroke = brush.brush()->contexts().getPrimaryBrushStroke(0);
        // There may be no primary stroke before the first mark, which counts as zero samples and
        // still allows the pipette.
        const size_t marked = stroke ? stroke->inputs.size() : 0;
        EXPECT_EQ(brush.isPipetteCurrentlyAllowed(), marked < 5) << marked << " samples made marks";
        if (marked >= 5) break;
        brush.strokes().didReceive(PencilInputSet{{sample({20.0f + float(i) * 4, 30}, t0 + i * 0.01)}, std::nullopt});
    }
    // The check is repeated because the loop can also end at its bound. With fewer than five
    // marked samples the pipette would still be allowed and this line would fail.
    EXPECT_FALSE(brush.isPipetteCurrentlyAllowed());
    pencil().endStroke(false);
    EXPECT_TRUE(brush.isUndoRedoCurrentlyAllowed());
    EXPECT_TRUE(brush.isPipetteCurrentlyAllowed());
    EXPECT_EQ(steps(), 1u);
}

TEST_F(BrushToolTest, ShapesAreNotRecognisedWhereRecognitionIsOff) {
    const auto pixel = paper();
    const auto vector = addSquare(clip(), *drawing, "vector", Rect({10, 10}, {20, 20}));
    EXPECT_TRUE(use(ToolType::brush, pixel->id()).shapeEditing().isAutoShapeAvailable());
    EXPECT_TRUE(use(ToolType::smudge, pixel->id()).shapeEditing().isAutoShapeAvailable());
    // The same kind of tool changes its answer with the layer: on a vector layer the smudge tool
    // uses its vector sub-tool, for which shapes are not recognised.
    BrushTool& smudge = use(ToolType::smudge, vector->id());
    ASSERT_EQ(smudge.currentSubTool(), &smudge.vectorSubTool());
    EXPECT_FALSE(smudge.shapeEditing().isAutoShapeAvailable()) << "the smudge tool on a vector layer";
    BrushTool& eraser = use(ToolType::eraser, vector->id());
    ASSERT_EQ(eraser.currentSubTool(), &eraser.vectorSubTool());
    EXPECT_TRUE(eraser.shapeEditing().isAutoShapeAvailable()) << "the eraser drawing vector shapes";
    // The settings are a copy, so the changed mode has to be set on the container again. The
    // eraser is then chosen anew to take it up.
    BrushSettings strokes = eraser.brush()->settingsContainer()->settingsValue();
    strokes.brushMode = BrushMode::vectorStroke;
    eraser.brush()->settingsContainer()->setSettings(strokes);
    EXPECT_FALSE(use(ToolType::eraser, vector->id()).shapeEditing().isAutoShapeAvailable()) << "the eraser drawing vector strokes";
    BrushTool& brush = use(ToolType::brush, pixel->id());
    auto gestures = engine->preferences()->gestures();
    gestures.autoShapeEnabled = false;
    engine->preferences()->setGestures(gestures);
    // The tool was set up before the preference changed and is not refreshed since, so the
    // preference has to be read at each call.
    EXPECT_FALSE(brush.shapeEditing().isAutoShapeAvailable()) << "the preference off";
    // A held stroke then ends as the freehand stroke it is.
    const double t0 = ui::mediaTime();
    pencil().beginStroke();
    brush.strokes().didReceive(heldLine(6, 3, t0));
    // This wait is the same as in the test where a held line does become a shape, so the missing
    // shape comes from the preference and not from too short a hold.
    wait(1);
    EXPECT_FALSE(brush.shapeEditing().autoShape());
    pencil().endStroke(false);
    EXPECT_EQ(steps(), 1u);
}

TEST_F(BrushToolTest, AHeldStrokeBecomesAShapeCommittedAsAStepOfItsOwn) {
    const auto layer = paper();
    BrushTool& brush = use(ToolType::brush, layer->id());
    const double t0 = ui::mediaTime();
    pencil().beginStroke();
    // All samples arrive at once and the last ones lie still at x = 60. Nothing more is sent, so
    // it takes the timer to notice the hold while the stylus stays down.
    brush.strokes().didReceive(heldLine(8, 4, t0));
    wait(1);  // the hold timer fires
    EXPECT_TRUE(brush.strokes().duringStroke());
    ASSERT_TRUE(brush.shapeEditing().autoShape());
    EXPECT_EQ(brush.shapeEditing().autoShape()->type, AutoShape::ShapeType::line);
    ASSERT_TRUE(brush.brushRNG());
    // A fixed seed gives the same run of random numbers each time, so a shape drawn again while it
    // is being edited can keep its random variation.
    EXPECT_EQ(brush.brushRNG()->seed(), BrushToolShapeEditing::AUTO_SHAPE_SEED);
    pencil().endStroke(false);
    EXPECT_TRUE(brush.shapeEditing().autoShape()) << "the lifted stylus leaves the shape open for editing";
    EXPECT_EQ(steps(), 1u) << "the freehand stroke";
    // In spite of its name, this call keeps an open shape: it commits the shape as a second step
    // instead of throwing it away. Callers that end a tool's work can rely on the shape not being
    // lost.
    brush.cancelCurrentStroke();
    EXPECT_FALSE(brush.shapeEditing().autoShape());
    EXPECT_EQ(steps(), 2u) << "the shape, committed";
    EXPECT_EQ(lastStepName(), "action.brush_stroke");
}

// A stroke start redraws the whole canvas only when a recognised shape was on it: a plain
// stroke leaves the rest of the canvas as drawn, so its first frame draws only its marks.
TEST_F(BrushToolTest, AStrokeStartRedrawsTheWholeCanvasOnlyWhenItTakesAShapeAway) {
    const auto layer = paper();
    BrushTool& brush = use(ToolType::brush, layer->id());
    // This renders until nothing is left to redraw. The bound of 64 passes turns a canvas that
    // keeps asking for redraws into a failed assertion instead of a hang.
    const auto drawnOut = [&] {
        for (int i = 0; i < 64 && canvas->needsRefreshRect().size.x > 0; ++i) canvas->tryRenderImmediately(nullptr);
        return canvas->needsRefreshRect().size.x == 0;
    };
    ASSERT_TRUE(drawnOut());
    pencil().beginStroke();
    // The stroke start may ask for some redraw of its own, so the check excludes just the full
    // canvas and does not expect an empty rectangle.
    EXPECT_NE(canvas->needsRefreshRect(), canvas->renderSize()) << "a stroke started on a canvas without a shape";
    brush.strokes().didReceive(heldLine(8, 4, ui::mediaTime()));
    wait(1);  // held: the line becomes a shape
    ASSERT_TRUE(brush.shapeEditing().autoShape());
    pencil().endStroke(false);
    ASSERT_TRUE(brush.shapeEditing().autoShape()) << "open for editing";
    // What the shape itself marked for redraw has to be drawn first. Otherwise the full rectangle
    // below could be left over from it and would say nothing about the new stroke.
    ASSERT_TRUE(drawnOut());
    pencil().beginStroke();  // the shape is committed and taken off the canvas
    EXPECT_FALSE(brush.shapeEditing().autoShape());
    EXPECT_EQ(canvas->needsRefreshRect(), canvas->renderSize()) << "a stroke started where a shape was shown";
    pencil().endStroke(false);
}

TEST_F(BrushToolTest, AMovingStrokeHandledLateIsNoHold) {
    // The samples of a quick line reach a busy program two seconds after they were taken: the
    // hold is read from their own times, so it stays a freehand stroke.
    const auto layer = paper();
    BrushTool& brush = use(ToolType::brush, layer->id());
    // The start time is taken before the wait, so the samples arrive carrying times two seconds in
    // the past. Measured from arrival they would look old enough for a hold.
    const double t0 = ui::mediaTime();
    pencil().beginStroke();
    wait(2);
    // With moving equal to the count, x goes from 20 to 90 in steps of 10, so no two samples lie
    // within the 2 points that count as still.
    brush.strokes().didReceive(heldLine(8, 8, t0));
    EXPECT_FALSE(brush.shapeEditing().autoShape());
    pencil().endStroke(false);
    EXPECT_FALSE(brush.shapeEditing().autoShape());
    EXPECT_EQ(steps(), 1u);
}

TEST_F(BrushToolTest, AShapeHeldOpenWhenTheWindowClosesIsCommittedBeforeTheSave) {
    const auto layer = paper();
    BrushTool& brush = use(ToolType::brush, layer->id());
    const double t0 = ui::mediaTime();
    pencil().beginStroke();
    brush.strokes().didReceive(heldLine(8, 4, t0));
    wait(1);
    pencil().endStroke(false);
    ASSERT_TRUE(brush.shapeEditing().autoShape());
    // Held edits have to end before the save: the open shape exists only in the tool until it is
    // committed, and a save made earlier would leave it out.
    endHeldEdits(editor());
    EXPECT_FALSE(brush.shapeEditing().autoShape());
    EXPECT_EQ(steps(), 2u) << "the freehand stroke and the shape, while the history can still record them";
    EXPECT_TRUE(editor().saveUnsavedChanges());
}

TEST_F(BrushToolTest, AStrokeOutsideTheLayerAreaPostsAndRecordsNothing) {
    const auto layer = paper();
    use(ToolType::brush, layer->id());
    const test::LayerImage before = heldImage();
    // The notification is posted once for the stroke, however many of its samples lie outside, so
    // a listener is not told again for each of them.
    const int posts = countPosts(EditorNotifications::DID_DRAW_OUTSIDE_OF_BOUNDS, [&] { stroke(line({400, 400}, {500, 420}, 20)); });
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(heldImage(), before);
}

TEST_F(BrushToolTest, SamplesOutOfReachAreDroppedAndTheRestOfTheStrokeDraws) {
    // Samples as a damaged layer transform places them.
    const auto layer = paper();
    use(ToolType::brush, layer->id());
    const test::LayerImage before = heldImage();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The four cover an infinite coordinate, one that is not a number, finite values far out of
    // range, and a point with just one coordinate out of range. One unusable coordinate is enough
    // to drop the sample.
    const std::vector<Float2> bad{{inf, 30}, {nan, nan}, {1e30f, -1e30f}, {30, -2e6f}};
    for (const Float2 p : bad) EXPECT_FALSE(BrushToolStrokes::isPlaceable(sample(p, 0)));
    // Being placeable is not the same as lying on the layer: this point is far off the paper but
    // still counts, so strokes can enter from outside.
    EXPECT_TRUE(BrushToolStrokes::isPlaceable(sample({-1000, 5000}, 0)));
    stroke(bad);
    EXPECT_EQ(steps(), 0u) << "a stroke of dropped samples leaves nothing";
    EXPECT_EQ(heldImage(), before);

    const std::vector<Float2> good = line({20, 30}, {60, 40}, 10);
    stroke(good);
    ASSERT_EQ(steps(), 1u);
    const test::LayerImage drawn = heldImage();
    // The good stroke is undone so that the mixed one starts from the same pixels; the two images
    // can then be compared exactly.
    pemlark::undo(ed());
    ASSERT_EQ(heldImage(), before);
    std::vector<Float2> mixed = good;
    // The unusable samples go into the middle of the line, after the fifth good one. Kept, they
    // would pull the line far away, and if they ended the stroke its second half would be missing.
    mixed.insert(mixed.begin() + 5, bad.begin(), bad.end());
    stroke(mixed);
    // The count is still one because the first good stroke was undone, and the new step takes its
    // place.
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(heldImage(), drawn) << "the same stroke without the dropped samples";
}

TEST_F(BrushToolTest, AStrokeWhoseAreaLeavesThe64BitRangeIsDiscardedAndLogged) {
    const auto layer = paper();
    BrushTool& brush = use(ToolType::brush, layer->id());
    const test::LayerImage before = heldImage();
    // A brush read from a damaged document: marks wider than any 64-bit rectangle.
    BrushSettings settings = brush.brush()->settingsContainer()->settingsValue();
    // The number itself still fits a signed 64-bit integer, whose limit is about 9.22e18. It is
    // the area worked out from marks of that size that does not.
    settings.maxSize = 9'000'000'000'000'000'000;
    brush.brush()->settingsContainer()->setSettings(settings);
    // The brush's maximum is raised before the size is stored, so the huge size lies within the
    // brush's own range.
    brush.controls().storeBrushSize(settings.maxSize);
    stroke(line({20, 30}, {60, 40}, 6));
    EXPECT_EQ(steps(), 0u) << "nothing recorded";
    EXPECT_EQ(heldImage(), before) << "the surface restored as for a discard";
    // Going back to ordinary sizes on the same tool shows that the discarded stroke left nothing
    // open that would stop or spoil the next one.
    settings.maxSize = 500;
    brush.brush()->settingsContainer()->setSettings(settings);
    brush.controls().storeBrushSize(10);
    stroke(line({20, 30}, {60, 40}, 10));
    EXPECT_EQ(steps(), 1u) << "the next stroke draws as usual";
}

TEST_F(BrushToolTest, ABrushWhoseMinimumLiesAboveItsMaximumClampsToTheOrderedRange) {
    const auto layer = paper();
    BrushTool& brush = use(ToolType::brush, layer->id());
    BrushSettings settings = brush.brush()->settingsContainer()->settingsValue();
    settings.minSize = 200;
    settings.maxSize = 5;
    brush.brush()->settingsContainer()->setSettings(settings);
    brush.controls().setBrushSize(3);
    EXPECT_EQ(brush.controls().brushSize(), 5);
    brush.controls().setBrushSize(300);
    EXPECT_EQ(brush.controls().brushSize(), 200);
    // The slider works on the ordered range as well: 5 + 0.5 * (200 - 5) = 102.5, and the fraction
    // is cut off to give 102.
    brush.controls().setBrushSizeFromSliderValue(0.5f);
    EXPECT_EQ(brush.controls().brushSize(), 102);
    BrushToolState state = brush.controls().state();
    // With the remembered sizes cleared, ensureBrushInfo has to work out a default from the
    // reversed settings. Without this the size set above would be found and the default never
    // tested.
    state.brushInfo.clear();
    brush.controls().setState(state);
    brush.controls().ensureBrushInfo();
    const int64_t size = brush.controls().state().brushInfo.at(brush.controls().state().selectedBrush.id()).size;
    EXPECT_GE(size, 5);
    EXPECT_LE(size, 200);
}

TEST_F(BrushToolTest, SizesReadFromAFileAreAlreadyInRangeSoTheToolsSizesStayFinite) {
    const auto file = json::parse(R"({"name":"damaged","minSize":0,"maxSize":90000,"defaultSize":7})");
    ASSERT_TRUE(file);
    const auto read = BrushSettings::decodeFields(*file, 3);
    ASSERT_TRUE(read);
    // The limits are applied while reading: a minimum of 0 is raised to 1 and a maximum of 90000
    // is cut to 5000. Code that later divides by a size or allocates for it then meets no zero and
    // no huge value from a file.
    EXPECT_EQ(read->minSize, 1);
    EXPECT_EQ(read->maxSize, 5000);
    // The default is kept as a share of the range, from 0 to 1, so the 7 in the file is cut to 1,
    // which stands for the largest size.
    EXPECT_EQ(read->relativeDefaultSize, 1);

    BrushTool& brush = use(ToolType::brush, paper()->id());
    BrushSettings settings = brush.brush()->settingsContainer()->settingsValue();
    settings.minSize = read->minSize;
    settings.maxSize = read->maxSize;
    settings.relativeDefaultSize = read->relativeDefaultSize;
    brush.brush()->settingsContainer()->setSettings(settings);
    // Both ends and the middle of the slider are tried, since the ends are where a value outside
    // the range would come out first.
    for (const float x : {0.0f, 0.5f, 1.0f}) {
        brush.controls().setBrushSizeFromSliderValue(x);
        EXPECT_GE(brush.controls().brushSize(), 1);
        EXPECT_LE(brush.controls().brushSize(), 5000);
    }
    BrushToolState state = brush.controls().state();
    state.brushInfo.clear();
    brush.controls().setState(state);
    brush.controls().ensureBrushInfo();
    const int64_t size = brush.controls().state().brushInfo.at(brush.controls().state().selectedBrush.id()).size;
    EXPECT_GE(size, 1);
    EXPECT_LE(size, 5000);
}

TEST_F(BrushToolTest, SizesClampWithoutABrushAndWithOne) {
    // The smudge tool has not run yet: no brush is loaded.
    auto& idle = dynamic_cast<BrushTool&>(*ed().getTool(ToolType::smudge));
    // The tool is taken straight from the editor and not through `use`, which would activate it
    // and load a brush. This assertion keeps the first half of the test on the path without one.
    ASSERT_FALSE(idle.brush());
    idle.controls().setBrushSize(0);
    // The size is read from the state's entry for the selected brush, which is where it is kept
    // even though no brush has been loaded.
    EXPECT_EQ(idle.controls().state().brushInfo.at(idle.controls().state().selectedBrush.id()).size, 1);
    idle.controls().setBrushSize(600);
    // Without a brush there are no settings to take limits from, so a range of 1 to 512 applies.
    // The slider's upper end gives the same 512.
    EXPECT_EQ(idle.controls().state().brushInfo.at(idle.controls().state().selectedBrush.id()).size, 512);
    idle.controls().setBrushSizeFromSliderValue(1);
    EXPECT_EQ(idle.controls().state().brushInfo.at(idle.controls().state().selectedBrush.id()).size, 512);

    BrushTool& brush = use(ToolType::brush, paper()->id());
    BrushSettings settings = brush.brush()->settingsContainer()->settingsValue();
    settings.minSize = 5;
    settings.maxSize = 200;
    brush.brush()->settingsContainer()->setSettings(settings);
    brush.controls().setBrushSize(3);
    EXPECT_EQ(brush.controls().brushSize(), 5);
    brush.controls().setBrushSize(300);
    EXPECT_EQ(brush.controls().brushSize(), 200);
    // The entry must hold the clamped 200 and not the 300 asked for, because it is what the tool
    // goes back to when the brush is chosen again.
    EXPECT_EQ(brush.controls().state().brushInfo.at(brush.controls().state().selectedBrush.id()).size, 200) << "remembered per brush";
    brush.controls().setBrushStrength(1.5f);
    EXPECT_EQ(brush.controls().brushStrength(), 1);
    brush.controls().setBrushStrength(-1);
    EXPECT_EQ(brush.controls().brushStrength(), 0);
}

TEST_F(BrushToolTest, AMissingBrushFallsBackToItsCollectionsFirstThenTheRoundBrush) {
    BrushTool& brush = use(ToolType::brush, paper()->id());
    BrushToolState state = brush.controls().state();
    // Only the brush handle is broken here while the collection stays valid, so the replacement
    // can still come from the collection.
    state.selectedBrush = BrushSettingsHandle(GUID("no.such.brush"));
    brush.controls().setState(state);
    // Setting the state merely stores the handle; the replacement is looked for at the refresh, so
    // the checks must come after it.
    ed().refresh();
    EXPECT_NE(brush.controls().state().selectedBrush.id(), GUID("no.such.brush"));
    EXPECT_TRUE(engine->brushManager()->brushExists(brush.controls().state().selectedBrush, manager()));
    EXPECT_EQ(brush.controls().state().selectedBrushCollection.id(), GUID("pemlark.brushes.painting"));
    ASSERT_TRUE(brush.brush());
    // The state and the loaded brush have to agree. A replacement made in the state alone would
    // leave the tool drawing with another brush than the one shown as selected.
    EXPECT_EQ(brush.brush()->settingsContainer()->id(), brush.controls().state().selectedBrush.id());

    state = brush.controls().state();
    // Now the collection is broken too, so there is no first brush to take and the fixed round
    // brush is the last resort.
    state.selectedBrush = BrushSettingsHandle(GUID("no.such.brush"));
    state.selectedBrushCollection = BrushCollectionHandle(GUID("no.such.collection"));
    brush.controls().setState(state);
    ed().refresh();
    EXPECT_EQ(brush.controls().state().selectedBrush.id(), GUID("pemlark.brush.basic_round"));
    EXPECT_TRUE(engine->brushManager()->brushCollectionExists(brush.controls().state().selectedBrushCollection));
}

TEST_F(BrushToolTest, TheSameToolboxStateStillRefreshes) {
    auto& toolbox = dynamic_cast<ToolboxTool&>(*ed().getTool(ToolType::toolbox));
    // The refresh empties the flags first. A flag left over from the setup would make the final
    // check pass without the call having done anything.
    ed().refresh();
    ASSERT_TRUE(ed().needsRefreshFlags().isEmpty());
    // The state set is equal to the one already there: setting it must mark the tool as changed
    // without comparing, so callers can use it to force a refresh.
    toolbox.setState(toolbox.state());
    EXPECT_TRUE(ed().needsRefreshFlags().contains(RefreshFlags::changeToolState));
}

TEST_F(BrushToolTest, TheControlsAreTheShapeButtonSizeAndStrength) {
    const auto pixel = paper();
    const auto vector = addSquare(clip(), *drawing, "vector", Rect({10, 10}, {20, 20}));
    BrushTool& eraser = use(ToolType::eraser, pixel->id());
    const std::vector<ToolControls> controls = eraser.createControls();
    ASSERT_EQ(controls.size(), 3u);
    // Each of the three controls is a group with a single button. The checks below rely on the
    // order: shape button, size, strength.
    ASSERT_TRUE(controls[0].expandingToolbarButtons && controls[0].expandingToolbarButtons->size() == 1);
    EXPECT_EQ((*controls[0].expandingToolbarButtons)[0]->title(), "Edit Shape");
    EXPECT_FALSE(controls[0].spacings);
    // enabledIf is a function and not a stored value, so controls made once can follow the tool as
    // it changes.
    EXPECT_FALSE(controls[0].enabledIf()) << "no shape recognised";
    EXPECT_EQ((*controls[1].expandingToolbarButtons)[0], eraser.controls().sizeSlider());
    EXPECT_EQ(eraser.controls().sizeSlider()->title(), "Size");
    EXPECT_EQ(controls[1].spacings, (std::unordered_map<int64_t, double>{{0, 30}}));
    EXPECT_EQ(eraser.controls().strengthSlider()->title(), "Strength");
    EXPECT_EQ(controls[2].spacings, (std::unordered_map<int64_t, double>{{0, 14}}));
    EXPECT_TRUE(controls[2].enabledIf());
    // A window this narrow lies below the 586 points at which the wide slider starts, so the
    // narrow width applies.
    EXPECT_EQ(eraser.controls().sizeSlider()->width(), 130) << "the test window is 64 points wide";
    EXPECT_FLOAT_EQ(eraser.controls().strengthSlider()->slider()->value(), eraser.controls().brushStrength());
    use(ToolType::eraser, vector->id());
    // These are the controls made while the pixel layer was chosen. They are not created again,
    // yet the answer follows the sub-tool now in use.
    EXPECT_FALSE(controls[2].enabledIf()) << "the vector eraser has no strength";
}

TEST_F(BrushToolTest, ATapOnTheSizeThumbKeepsThePreviewAndADragClosesIt) {
    BrushTool& brush = use(ToolType::brush, paper()->id());
    (void)brush.createControls();
    Slider& slider = *brush.controls().sizeSlider()->slider();
    const auto [lo, hi] = std::pair{brush.brush()->settingsContainer()->settingsValue().minSize,
                                    brush.brush()->settingsContainer()->settingsValue().maxSize};
    // This repeats the slider's mapping from the brush's range, with the fraction cut off, so the
    // expected sizes hold whatever limits the loaded brush has.
    const auto sizeAt = [&](float x) { return int64_t(double(lo) + double(hi - lo) * double(x)); };

    // No touch is sent, so the fields the slider's gesture would fill in are set by hand. The
    // value before the drag is what a tap goes back to.
    slider.dragBeganOnThumb = true;
    slider.valueBeforeDragBegin = 0.25f;
    slider.onValueChanged({0.25f, ContinuousInputState::began});
    ASSERT_TRUE(brush.controls().previewPopover()) << "the preview opens with the drag";
    // The thumb moved by no more than 0.01 before it was let go, which counts as a tap: the small
    // shift is undone and the size stays that of 0.25.
    slider.onValueChanged({0.26f, ContinuousInputState::ended});
    EXPECT_EQ(brush.controls().brushSize(), sizeAt(0.25f)) << "a tap leaves the size";
    EXPECT_FLOAT_EQ(slider.value(), 0.25f);
    ASSERT_TRUE(brush.controls().previewPopover()) << "and keeps the preview for a typed value";
    ASSERT_TRUE(brush.controls().brushPreviewPopover()->acceptsTypedValue());
    // Text with a unit and a fraction is accepted: the number 42.4 is read, the letters after it
    // are ignored and the size becomes a whole 42.
    brush.controls().brushPreviewPopover()->onInputValueChanged("42.4px");
    EXPECT_EQ(brush.controls().brushSize(), 42);

    slider.valueBeforeDragBegin = 0.25f;
    slider.onValueChanged({0.25f, ContinuousInputState::began});
    slider.onValueChanged({0.5f, ContinuousInputState::changed});
    // From 0.25 to 0.6 is far more than a tap's movement, so the last value is kept and there is
    // no further use for the preview.
    slider.onValueChanged({0.6f, ContinuousInputState::ended});
    EXPECT_FALSE(brush.controls().previewPopover()) << "a drag closes the preview";
    EXPECT_EQ(brush.controls().brushSize(), sizeAt(0.6f));
}

// The preview a size drag opens while a stroke is under way draws with a brush of its own: a dual
// brush given to the brush or taken from it since (in the brush editor) is the preview's as well
// as the next stroke's.
TEST_F(BrushToolTest, ThePreviewDuringAStrokeFollowsTheBrushsDualBrush) {
    BrushTool& tool = use(ToolType::brush, paper()->id());
    (void)tool.createControls();
    const std::shared_ptr<BrushSettingsContainer> document = tool.brush()->settingsContainer();
    Slider& slider = *tool.controls().sizeSlider()->slider();
    // The third pass gives the dual brush again after it was taken away, which shows that the
    // preview follows changes in both directions and not just the first one.
    for (const bool dual : {true, false, true}) {
        SCOPED_TRACE(dual ? "a dual brush given" : "the dual brush taken away");
        // The brush's own settings serve as the dual brush, since the checks ask only whether
        // there is one and not what it draws.
        document->dualBrushSettings()->set(dual ? std::optional(document->settingsValue()) : std::nullopt);
        ed().setNeedsRefresh(RefreshFlags::changeToolState);  // as the brush library does as it shows again
        // The stroke is opened here and left open while the slider moves, because a preview brush
        // apart from the stroking one is needed just for that time.
        tool.strokes().pencilInputsDidBegin();
        ASSERT_TRUE(tool.brush()->duringStroke());
        EXPECT_EQ(bool(tool.brush()->contexts().secondaryBrush()), dual) << "the stroke";
        slider.onValueChanged({0.3f, ContinuousInputState::began});
        ASSERT_TRUE(tool.controls().brushPreviewPopover());
        // The popover refers to its brush weakly, so the pointer is locked and held for the checks
        // that follow.
        const std::shared_ptr<Brush> preview = tool.controls().brushPreviewPopover()->brush.lock();
        ASSERT_TRUE(preview);
        EXPECT_NE(preview, tool.brush()) << "not the brush that strokes";
        EXPECT_EQ(bool(preview->contexts().secondaryBrush()), dual) << "the preview";
        slider.onValueChanged({0.35f, ContinuousInputState::changed});
        slider.onValueChanged({0.35f, ContinuousInputState::ended});
        // The stroke ends before the next pass changes the dual brush, so that each pass begins a
        // new stroke with the brush as it then is.
        tool.strokes().pencilInputsDidEnd(true);
    }
}

TEST_F(BrushToolTest, TheSmudgeStrengthSliderNeverOpensThePreview) {
    const auto layer = paper();
    // The brush is the counter-case: the same slider and the same events open its preview, so the
    // smudge result cannot come from events that do nothing.
    for (const ToolType kind : {ToolType::smudge, ToolType::brush}) {
        BrushTool& tool = use(kind, layer->id());
        (void)tool.createControls();
        Slider& slider = *tool.controls().strengthSlider()->slider();
        slider.onValueChanged({0.5f, ContinuousInputState::began});
        EXPECT_EQ(bool(tool.controls().previewPopover()), kind != ToolType::smudge);
        EXPECT_FLOAT_EQ(tool.controls().brushStrength(), 0.5f);
        slider.onValueChanged({0.7f, ContinuousInputState::changed});
        slider.onValueChanged({0.8f, ContinuousInputState::ended});
        // For the brush this shows that letting go closes the preview again. The slider went from
        // 0.5 to 0.8, so it is a drag and not a tap.
        EXPECT_FALSE(tool.controls().previewPopover());
    }
}

TEST_F(BrushToolTest, AHoveringStylusShowsTheTipUntilItLeaves) {
    engine->preferences()->setShowBrushHoverPreview(true);
    BrushTool& brush = use(ToolType::brush, paper()->id());
    // The screen's empty host view lies over the canvas in the test window: hovers go past it.
    screen->host->view()->removeFromSuperview();
    ui::HoverSample hover;
    hover.phase = ui::HoverSample::Phase::moved;
    hover.timestamp = ui::mediaTime();
    hover.location = {20, 20};
    hover.zOffset = 0.5;
    window->sendHover(hover);
    ASSERT_TRUE(brush.hover().hoverPreview());
    EXPECT_FLOAT_EQ(brush.hover().hoverPreview()->hoverDistance, 0.5f);
    EXPECT_GT(brush.hover().hoverPreview()->dirtyRect.size.x, 0);
    // The hover comes in window points and the tool keeps canvas pixels, so (20, 20) becomes (40,
    // 40) at two pixels a point.
    EXPECT_EQ(brush.hover().hoverPreview()->input.position, (Float2{40, 40})) << "two pixels a point, identity view";
    hover.phase = ui::HoverSample::Phase::ended;
    window->sendHover(hover);
    EXPECT_FALSE(brush.hover().hoverPreview());
    // With the preference off the tip never shows.
    engine->preferences()->setShowBrushHoverPreview(false);
    // The same movement that showed the tip above is sent again, so the preference is the one
    // thing that differs.
    hover.phase = ui::HoverSample::Phase::moved;
    window->sendHover(hover);
    EXPECT_FALSE(brush.hover().hoverPreview());
}

// The tip is drawn where the stylus hovers whatever the view: on a canvas zoomed and moved, the
// outline's centre lands on the hovered point of the canvas, not on that point taken through the
// view a second time.
TEST_F(BrushToolTest, TheHoveredTipIsDrawnUnderTheStylusOnAZoomedCanvas) {
    engine->preferences()->setShowBrushHoverPreview(true);
    const auto layer = paper();
    BrushTool& brush = use(ToolType::brush, layer->id());
    screen->host->view()->removeFromSuperview();
    canvas->setAAEnabled(false);
    struct Case {
        const char* name;
        Transform view;
        graphics::Point at;  // window points
    };
    // Under the identity view a point taken through the view twice still lands in the same place,
    // so that row alone could not show the mistake. The other two scale, move or turn the point
    // and would put the tip elsewhere.
    const Case cases[] = {
        {"the identity view", Transform{}, {20, 20}},
        {"zoomed in and moved", Transform{{12, -6}, 0, {2.5f, 2.5f}, std::nullopt, false}, {30, 25}},
        {"zoomed out and turned", Transform{{40, 30}, 0.3f, {0.5f, 0.5f}, std::nullopt, false}, {35, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas->setWorldFlipToCanvas(c.view, false, 0);
        ui::HoverSample hover;
        hover.timestamp = ui::mediaTime();
        hover.location = c.at;
        window->sendHover(hover);
        ASSERT_TRUE(brush.hover().hoverPreview());
        RenderQueue queue;
        LayerRenderContext context;
        context.renderData = &editor().currentRenderData();
        context.viewMat = canvas->viewMat();
        context.projMat = AffineTransform{};  // clip space is the canvas's pixels
        // With an identity projection the node's matrix ends in canvas pixels, so the tip's centre
        // can be compared directly with the hovered point times the content scale.
        context.viewProjection = context.projMat * context.viewMat;
        brush.renderSelectedLayer(layer.get(), context, nullptr, queue, ed());
        const BrushCursorOutlineNode* tip = nullptr;
        // The queue also holds whatever else the tool draws for the layer, so the outline is
        // picked out by its node type.
        for (const auto& node : queue.nodes)
            if (node.type() == RenderNodeType::brushCursorOutline) tip = &node.as<BrushCursorOutlineNode>();
        ASSERT_TRUE(tip) << "the tip is drawn";
        const double scale = canvas->view()->contentScaleFactor();
        // The outline is built around its own origin, so sending (0, 0) through its matrix gives
        // the centre.
        const Float2 centre = tip->mvp * Float2{0, 0};
        EXPECT_NEAR(centre.x, c.at.x * scale, 0.01) << "the tip's centre on the canvas, in pixels";
        EXPECT_NEAR(centre.y, c.at.y * scale, 0.01);
        // The hover ends in each pass so that the tip shown under one view is gone before the next
        // view is set.
        hover.phase = ui::HoverSample::Phase::ended;
        window->sendHover(hover);
    }
}

// --- The colour picker on screen -------------------------------------------------------------

// The editor's own screen answers whether its colour picker shows: a tap that only dismissed the
// picker draws nothing, a longer stroke stays, and with the picker gone the same tap draws.
TEST_F(BrushToolTest, ATapThatDismissedThePickerLeavesNoStep) {
    const auto layer = paper();
    use(ToolType::brush, layer->id());
    // This local hides the fixture's member of the same name for the rest of the test; it is the
    // editor's real screen, which owns the colour picker.
    auto* screen = dynamic_cast<EditorViewController*>(ed().viewController().get());
    ASSERT_TRUE(screen);
    // The tool must ask the very screen whose picker is toggled below. The cast to the base class
    // makes the two pointers comparable, since a base part need not start at the object's own
    // address.
    ASSERT_EQ(toolScreenOf(ed()), static_cast<ToolScreen*>(screen));
    const test::LayerImage before = heldImage();
    // The samples lie 1 point apart, well under the 4 points that end a tap, so what happens to
    // this stroke depends on the picker alone.
    const std::vector<Float2> tap{{40, 40}, {41, 40}};
    screen->panels().toggleColorPicker();
    ASSERT_TRUE(screen->isColorPickerShown());
    EXPECT_EQ(countPosts(EditorNotifications::DID_ADD_BRUSH_STROKE, [&] { stroke(tap, 0.6f, 0.01); }), 0);
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(heldImage(), before);
    // A longer stroke with the picker shown stays.
    stroke(line({20, 30}, {90, 50}, 40));
    EXPECT_EQ(steps(), 1u);
    // The same tap with the picker hidden is drawn.
    screen->panels().toggleColorPicker();
    // The picker does not go away at once, so the main queue is run until the screen reports it
    // hidden. A tap sent too early would still count as dismissing it.
    ASSERT_TRUE(testkit::drainUntil([&] { return !screen->isColorPickerShown(); }));
    EXPECT_EQ(countPosts(EditorNotifications::DID_ADD_BRUSH_STROKE, [&] { stroke(tap, 0.6f, 0.01); }), 1);
    // The two steps are the long stroke and this tap. The tap that dismissed the picker has left
    // none between them.
    EXPECT_EQ(steps(), 2u);
}

}  // namespace
}  // namespace pemlark
