// The Editor as tool host on a real project: its fourteen tools and their defaults, switching
// and activation, the saved state, the selection mask's life, the fading fill outline, effects,
// drawing guides, symbols and fitting the canvas.
#include "tests/editor/AnimationEditorTestSupport.hpp"

#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "engine/editor/toolhost/Editor+Private.hpp"
#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/EditorCanvasFit.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorGuides.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/tools/bone/BoneTool.hpp"
#include "engine/tools/mesh/MeshTool.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using test::AnimationEditorFixture;

// Runs the Editor as tool host, either inside the fixture's animation editor through editor() or
// alone through standaloneEditor(), which takes a saved state and options. Reasons raised with
// setNeedsRefresh gather in needsRefreshFlags until refresh() empties them, so several tests
// refresh first to start without old reasons. Tools that log replace built-in ones through setTool
// and write into vectors the tests read. Overlay, fit and guide tests call free functions on the
// editor and check the canvas, the render queue or the stored state.
class EditorToolHostTest : public AnimationEditorFixture {
protected:
    Editor& editor() { return *open().editor(); }
    // An Editor of its own on the fixture's canvas, without an animation editor.
    std::shared_ptr<Editor> standaloneEditor(const EditorState& state, EditorOptions options = {}) {
        // Overwrites whatever size the caller's options carry, so that pixel layers match the
        // project's 128 × 96.
        options.pixelLayerSize = {128, 96};
        AnimationClip& c = *clips().get(project->scenes().front(), project->id());
        return Editor::make(engine, canvas, c.getLayerResolver(), nullptr, std::move(options), state);
    }
    // What the recording tools write; it outlives the editor, whose disposal ends the running tool.
    std::vector<std::string> toolLog;
};

// A tool of a kind the saved state does not read, writing down its start and end.
class ToolHostRecordingTool final : public BaseTool {
public:
    // The editor keeps its tools by shared pointer, so the way back is weak; a strong pointer
    // would keep both alive for good.
    ToolHostRecordingTool(std::weak_ptr<Editor> editor, ToolType type, std::vector<std::string>* log)
        : BaseTool(std::move(editor)), mType(type), mLog(log) {}
    [[nodiscard]] ToolType type() const override { return mType; }
    // Logs the number of the tool type: "start 6" is the text tool, 8 the gradient and 10 the crop
    // tool. The entry follows the base call, so it stands for a start that has gone through.
    void startEditing(Canvas& canvas) override {
        BaseTool::startEditing(canvas);
        mLog->push_back("start " + std::to_string(int64_t(mType)));
    }
    void endEditing(Canvas& canvas) override {
        BaseTool::endEditing(canvas);
        mLog->push_back("end " + std::to_string(int64_t(mType)));
    }
    // A switch the test flips, in place of a tool that is busy in the middle of an interaction.
    [[nodiscard]] bool isUndoRedoCurrentlyAllowed() const override { return undoAllowed; }
    void prepareForUndoRedo() override { ++preparations; }
    bool undoAllowed = true;
    int preparations = 0;

private:
    ToolType mType;
    std::vector<std::string>* mLog;
};

TEST_F(EditorToolHostTest, TheTableHoldsAllFourteenToolsWithTheirAnswers) {
    Editor& e = editor();
    struct Case {
        ToolType type;
        bool supportsEffects, pipetteAllowed;
    };
    // Transform, pipette, gradient and crop support effects; bone and mesh are the two that refuse
    // the pipette. The tools are fetched without being selected, so apart from the running brush
    // these are the answers of idle tools.
    const Case cases[] = {
        {ToolType::brush, false, true},    {ToolType::eraser, false, true},   {ToolType::selection, false, true},
        {ToolType::transform, true, true}, {ToolType::fill, false, true},     {ToolType::pipette, true, true},
        {ToolType::text, false, true},     {ToolType::path, false, true},     {ToolType::gradient, true, true},
        {ToolType::smudge, false, true},   {ToolType::crop, true, true},      {ToolType::bone, false, false},
        {ToolType::mesh, false, false},    {ToolType::toolbox, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int64_t(c.type));
        const std::shared_ptr<Tool> tool = e.getTool(c.type);
        ASSERT_TRUE(tool);
        EXPECT_EQ(tool->type(), c.type);
        EXPECT_EQ(tool->supportsEffects(), c.supportsEffects);
        EXPECT_EQ(tool->isPipetteCurrentlyAllowed(), c.pipetteAllowed);
        // The defaults no least tool overrides.
        EXPECT_FALSE(tool->getLayersForRenderOverride());
        EXPECT_FALSE(tool->isPointInsideLayerWithRenderOverride(GUID("x"), {0, 0}));
        EXPECT_TRUE(tool->isUndoRedoCurrentlyAllowed());
        EXPECT_TRUE(tool->shouldEditorVisualizeSelection());
        EXPECT_TRUE(tool->shouldEditorFlushBeforeLayerDeletion());
        // The brush tools show their shape, size and strength groups, the transform tool a group
        // per sub-tool kind (three for several layers), the selection, fill and path tools one
        // group each, the text, pipette and gradient tools one without buttons; the others none yet.
        const bool brushKind = c.type == ToolType::brush || c.type == ToolType::eraser || c.type == ToolType::smudge;
        const bool oneGroup = c.type == ToolType::selection || c.type == ToolType::fill || c.type == ToolType::path ||
                              c.type == ToolType::text || c.type == ToolType::pipette || c.type == ToolType::gradient;
        // The counts hold with no layer selected. Crop, bone, mesh and toolbox reach the last
        // branch and give 0.
        const size_t groups = brushKind                       ? 3u
                              : c.type == ToolType::transform ? 7u
                              : oneGroup                      ? 1u
                                                              : 0u;
        EXPECT_EQ(tool->createControls().size(), groups);
    }
    // The running tool has the canvas, the others none.
    const auto* brush = dynamic_cast<BaseTool*>(e.getTool(ToolType::brush).get());
    EXPECT_EQ(e.selectedTool(), ToolType::brush);
    EXPECT_EQ(brush->canvas(), canvas.get());
    // The canvas is not asked of the Tool interface but of BaseTool, hence the cast.
    EXPECT_EQ(dynamic_cast<BaseTool*>(e.getTool(ToolType::eraser).get())->canvas(), nullptr);
    // Without a selected layer the tool resolves none.
    EXPECT_EQ(brush->selectedLayer(), nullptr);
}

TEST_F(EditorToolHostTest, SwitchingTools) {
    Editor& e = editor();
    std::vector<std::string>& log = toolLog;
    // Three tools are replaced by logging ones while the brush stays as it was, which is why
    // leaving it in the first step logs no end.
    for (ToolType t : {ToolType::text, ToolType::gradient, ToolType::crop})
        e.setTool(std::make_shared<ToolHostRecordingTool>(e.weak_from_this(), t, &log));
    struct Step {
        const char* name;
        std::optional<ToolType> select;
        std::optional<ToolType> selected, previous;
        std::vector<std::string> log;
        bool changeTool;
    };
    // The rows run in order, each from the state the row before it left. Going from text to
    // gradient makes text the previous tool; going on to crop keeps text, since a gradient is not
    // remembered; deselecting crop then makes crop the previous one.
    const Step steps[] = {
        {"text starts", ToolType::text, ToolType::text, ToolType::brush, {"start 6"}, true},
        {"the same tool again changes nothing", ToolType::text, ToolType::text, ToolType::brush, {}, false},
        {"the old tool ends before the new one starts", ToolType::gradient, ToolType::gradient, ToolType::text,
         {"end 6", "start 8"}, true},
        {"leaving the gradient keeps the earlier previous tool", ToolType::crop, ToolType::crop, ToolType::text,
         {"end 8", "start 10"}, true},
        {"deselecting", std::nullopt, std::nullopt, ToolType::crop, {"end 10"}, true},
        {"deselecting again changes nothing", std::nullopt, std::nullopt, ToolType::crop, {}, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Empties the reasons of the row before, so that changeTool can only come from this row's
        // selection. The log is cleared after it, which keeps anything the refresh writes out of
        // the comparison.
        e.refresh();
        log.clear();
        e.setSelectedTool(s.select);
        EXPECT_EQ(e.selectedTool(), s.selected);
        EXPECT_EQ(e.previouslySelectedTool(), s.previous);
        EXPECT_EQ(log, s.log);
        EXPECT_EQ(e.needsRefreshFlags().did(RefreshFlags::changeTool), s.changeTool);
    }

    // Activation: the current value does not restart the tool; flush of an inactive editor keeps it so.
    e.setSelectedTool(ToolType::text);
    log.clear();
    e.setActive(true);
    EXPECT_TRUE(log.empty());
    e.setActive(false);
    EXPECT_EQ(log, (std::vector<std::string>{"end 6"}));
    // Deactivation ends the tool but does not forget the choice: once the editor is active again,
    // a flush logs "end 6" without another setSelectedTool.
    EXPECT_EQ(e.activeTool(), nullptr);
    log.clear();
    flush(e);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(e.active());
    e.setActive(true);
    log.clear();
    flush(e);
    // Flushing an active editor ends the running tool and starts the same one again, in that
    // order. The form without rendering does the same.
    EXPECT_EQ(log, (std::vector<std::string>{"end 6", "start 6"}));
    EXPECT_TRUE(e.active());
    log.clear();
    flushWithoutRendering(e);
    EXPECT_EQ(log, (std::vector<std::string>{"end 6", "start 6"}));
}

TEST_F(EditorToolHostTest, OnlyAvailableToolsCanBeSelected) {
    EditorOptions options;
    options.availableTools = std::unordered_set<ToolType>{ToolType::brush, ToolType::eraser};
    const auto e = standaloneEditor(EditorState::defaultState(), options);
    // The path tool is not among the two available ones. The request is dropped and the brush,
    // selected by default, stays.
    e->setSelectedTool(ToolType::path);
    EXPECT_EQ(e->selectedTool(), ToolType::brush);
    e->setSelectedTool(ToolType::eraser);
    EXPECT_EQ(e->selectedTool(), ToolType::eraser);
}

TEST_F(EditorToolHostTest, TheSavedStateAtConstructionAndThroughSetState) {
    for (ToolType saved : {ToolType::crop, ToolType::gradient, ToolType::path}) {
        SCOPED_TRACE(int64_t(saved));
        EditorState state = EditorState::defaultState();
        state.selectedTool = saved;
        const auto e = standaloneEditor(state);
        // Construction takes up a saved path tool but falls back to the brush for crop and
        // gradient. setState has no such fallback, as the same state selects all three below.
        const ToolType expected = saved == ToolType::path ? ToolType::path : ToolType::brush;
        EXPECT_EQ(e->selectedTool(), expected);
        EXPECT_EQ(e->activeTool(), e->getTool(expected));
        // setState selects what was saved.
        e->setState(state);
        EXPECT_EQ(e->selectedTool(), saved);
    }

    const auto e = standaloneEditor(EditorState::defaultState());
    int colourPosts = 0;
    // Declared after the counter and therefore destroyed before it, which matters because the
    // callback holds the counter by reference.
    AutoremovedObservers observers;
    observers.add(e->notifications().on(std::string(EditorNotifications::DID_CHANGE_COLORS), [&] { ++colourPosts; }));
    EditorState state = EditorState::defaultState();
    state.primaryColor = RGBColor(Float3{1, 0, 0});
    state.snappingEnabled = false;
    state.transformToolState.showMotionPath = false;
    state.selectionToolState.subtractNewAreas = true;
    state.brushToolState.showCursor = true;
    state.eraserToolState.eraseOnlySelectedPathLayers = true;
    state.smudgeToolState.smudgeOnlySelectedPathLayers = true;
    state.fillToolState.threshold = 12;
    state.pathToolState.createVectorGroups = true;
    state.boneToolState.editMode = BoneToolState::EditMode::transform;
    state.meshToolState.editMode = MeshToolState::EditMode::cut;
    state.toolboxToolState.optionsExpanded = false;
    e->setState(state);
    // One setState posts the colour change twice, so an observer has to bear being called again.
    EXPECT_EQ(colourPosts, 2);
    EXPECT_TRUE(e->needsRefreshFlags().did(RefreshFlags::changeToolState));
    const EditorState got = e->getState();
    // Mesh and toolbox are neither restored nor read.
    EditorState expected = state;
    // The state passed in asked for cut and a collapsed toolbox; add and expanded come back, the
    // values both tools had before. The other fields must survive the round trip unchanged.
    expected.meshToolState.editMode = MeshToolState::EditMode::add;
    expected.toolboxToolState.optionsExpanded = true;
    EXPECT_EQ(got, expected);
    EXPECT_EQ(e->toolOf<MeshTool>(ToolType::mesh).state().editMode, MeshToolState::EditMode::add);
}

TEST_F(EditorToolHostTest, TheSelectionMaskIsDrawnWhenStaleAndFreedOnTheRefreshAfterTheSelectionGoes) {
    Editor& e = editor();
    e.refresh();
    Selection s;
    s.areas = {SelectionRect{true, Rect({10, 10}, {40, 40})}};
    setSelection(e, s);
    // Renders one frame into a queue of its own, so the counts never mix frames. The pair is the
    // number of target switches, then of marching line nodes; the comparisons add 0 or 1 per node.
    const auto overlay = [&e] {
        RenderQueue queue;
        renderTemporaryOverlays(e, queue);
        int targets = 0, marching = 0;
        for (const AnyRenderNode& node : queue.nodes) {
            targets += node.type() == RenderNodeType::setRenderTarget;
            marching += node.type() == RenderNodeType::marchingLines;
        }
        return std::pair{targets, marching};
    };
    // First frame: the mask is drawn (into it and back) and the lines follow.
    EXPECT_EQ(overlay(), (std::pair{2, 1}));
    ASSERT_TRUE(selectionMask(e));
    // Rendering the overlay itself clears the stale mark; no refresh took place in between.
    EXPECT_FALSE(selectionMaskNeedsRender(e));
    // Nothing changed: only the lines.
    EXPECT_EQ(overlay(), (std::pair{0, 1}));
    // A changed area draws the mask again.
    e.setNeedsRefresh(RefreshFlags::changeSelectionArea);
    // The refresh marks the mask stale but does not draw it. Drawing waits for the next overlay.
    e.refresh();
    EXPECT_TRUE(selectionMaskNeedsRender(e));
    EXPECT_EQ(overlay(), (std::pair{2, 1}));
    // A moved canvas too.
    Transform moved = canvas->worldFlipToCanvasTransform();
    moved.position += Float2{7, 0};
    // No reason is raised here: the overlay has to notice by itself that the canvas transform
    // differs from the one the mask was drawn with.
    canvas->setWorldFlipToCanvas(moved, false, 0);
    EXPECT_EQ(overlay(), (std::pair{2, 1}));
    // A tool that hides the selection: no overlay at all.
    // Dropping the selection keeps the mask until the next refresh.
    setSelection(e, std::nullopt);
    EXPECT_TRUE(selectionMask(e));
    e.setNeedsRefresh(RefreshFlags::changeSelection);
    e.refresh();
    EXPECT_FALSE(selectionMask(e));
    // Without a selection there are neither target switches nor lines, so the freed mask is not
    // made anew.
    EXPECT_EQ(overlay(), (std::pair{0, 0}));
}

TEST_F(EditorToolHostTest, TheVectorFillOutlineFadesInItsSecondHalfAndIsRemovedAfterIt) {
    VectorFillOpenRegionVisualization v;
    v.fadeDuration = 2;
    struct Case {
        double t;
        float alpha;
    };
    // With a duration of 2 the outline is opaque up to 1 and then falls in a straight line: at 1.5
    // half of the second half is left, so 0.5; from 2 on it is 0. A negative time counts by its
    // size, so -1.5 gives 0.5 as well.
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{1.5, 0.5f}, Case{2, 0}, Case{3, 0}, Case{-1.5, 0.5f}}) {
        SCOPED_TRACE(c.t);
        EXPECT_FLOAT_EQ(v.alpha(c.t), c.alpha);
    }
    Editor& e = editor();
    v.shape.path.commands = {VectorPathCommand::oval(Rect({0, 0}, {10, 10}))};
    v.presentationStartTime = Date::now();
    setVectorFillRegionVisualization(e, v);
    RenderQueue queue;
    renderTemporaryOverlays(e, queue);
    ASSERT_EQ(queue.nodes.size(), 1u);
    EXPECT_EQ(queue.nodes[0].type(), RenderNodeType::gpuVector);
    EXPECT_TRUE(vectorFillRegionVisualization(e));
    v.presentationStartTime = Date(Date::now().timeIntervalSince1970 - 10);
    setVectorFillRegionVisualization(e, v);
    // The start now lies 10 seconds back, past the fade of 2. The render call drops the
    // visualization itself, without a refresh. The queue still holds the node of the first frame,
    // so its size is not checked again.
    renderTemporaryOverlays(e, queue);
    EXPECT_FALSE(vectorFillRegionVisualization(e));
}

// Mend: an area no wider or taller than its insets fits at scale 1, never a mirroring scale.
TEST_F(EditorToolHostTest, TheFitOfTheVisibleArea) {
    Editor& e = editor();
    struct Case {
        const char* name;
        Float2 area;
        float scale;
    };
    // The insets take 100 from each side, and the smaller ratio to the 128 × 96 content wins. 1200
    // × 1000 leaves 1000 × 800, giving 7.8125 by width and about 8.33 by height, so width decides.
    // 2000 × 400 leaves 1800 × 200, where height decides with about 2.08. An area 200 wide leaves
    // nothing, hence scale 1.
    const Case cases[] = {
        {"smaller than its insets", {150, 120}, 1},
        {"exactly as wide as its insets", {200, 400}, 1},
        {"taller than wide content", {1200, 1000}, 1000.0f / 128},
        {"wider than the content", {2000, 400}, 200.0f / 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setVisibleCanvasArea(e, Rect({0, 0}, c.area));
        updateTransformToFit(e);
        EXPECT_FLOAT_EQ(transformToFit(e).scale.x, c.scale);
        EXPECT_FLOAT_EQ(transformToFit(e).scale.y, c.scale);
    }
    setVisibleCanvasArea(e, Rect({0, 0}, {1200, 1000}));
    updateTransformToFit(e);
    // The content fills the inset width, so x is the inset of 100. In height it is centred: 96 ×
    // 7.8125 is 750, which leaves 125 above and below.
    EXPECT_EQ(transformToFit(e).position, (Float2{100, 500 - 48 * 1000.0f / 128}));
    fitContentToVisibleArea(e, false, true);
    EXPECT_TRUE(isCanvasCloseToFit(e));
    Transform t = canvas->worldFlipToCanvasTransform();
    t.position += Float2{60, 60};
    canvas->setWorldFlipToCanvas(t, false, 0);
    // A shift of 60 along both axes still counts as close. The next step adds to the same
    // transform, making the shift (100, 60), which no longer does.
    EXPECT_TRUE(isCanvasCloseToFit(e));
    t.position += Float2{40, 0};
    canvas->setWorldFlipToCanvas(t, false, 0);
    EXPECT_FALSE(isCanvasCloseToFit(e));
    // Fits again first, so that the scale is what takes the canvas out of the fit: being 20
    // percent larger is too far even with the position unchanged.
    fitContentToVisibleArea(e, false, true);
    t = canvas->worldFlipToCanvasTransform();
    t.scale = t.scale * 1.2f;
    canvas->setWorldFlipToCanvas(t, false, 0);
    EXPECT_FALSE(isCanvasCloseToFit(e));
}

TEST_F(EditorToolHostTest, BringingARectangleIntoView) {
    Editor& e = editor();
    setVisibleCanvasArea(e, Rect({0, 0}, {400, 300}));
    // World and canvas pixels coincide from here on, so the rectangles below can be read as canvas
    // positions.
    showWorldAsCanvasPixels();
    // Inside the area inset by 50: unchanged.
    bringIntoView(e, Rect({100, 100}, {50, 50}), false, false);
    EXPECT_EQ(canvas->worldFlipToCanvasTransform().position, (Float2{0, 0}));
    // Past the right edge: moved just enough.
    bringIntoView(e, Rect({380, 100}, {10, 10}), false, false);
    // The inset area ends at x = 350 and the rectangle at 390, so the canvas moves left by 40. In
    // height it already lies between 50 and 250, so y stays.
    EXPECT_EQ(canvas->worldFlipToCanvasTransform().position, (Float2{-40, 0}));
    // Zero size: nothing.
    bringIntoView(e, Rect({900, 900}, {0, 10}), false, false);
    // A width of 0 is enough to count as empty, although the height is 10. The canvas keeps its
    // -40 even though the rectangle lies far outside.
    EXPECT_EQ(canvas->worldFlipToCanvasTransform().position, (Float2{-40, 0}));
    // Zoomed to fit: centred in the inset area.
    bringIntoView(e, Rect({0, 0}, {100, 50}), true, false);
    // The inset area measures 300 × 200 and the rectangle 100 × 50. The ratios are 3 and 4, and
    // the smaller one keeps the whole rectangle visible. Its centre (50, 25) lands on the centre
    // of the area.
    EXPECT_FLOAT_EQ(canvas->worldFlipToCanvasTransform().scale.x, 3);
    EXPECT_EQ((canvas->worldToCanvas() * Float2{50, 25}), (Float2{200, 150}));
}

TEST_F(EditorToolHostTest, EnablingEffectsDeselectsOrSwitchesTheToolsThatHideThem) {
    Editor& e = editor();
    state().effectsEnabled = false;
    e.setSelectedTool(ToolType::brush);
    enableEffects(e);
    EXPECT_TRUE(state().effectsEnabled);
    // The brush is deselected altogether, whereas bone and mesh below stay selected and change
    // their edit mode instead.
    EXPECT_EQ(e.selectedTool(), std::nullopt);

    e.setSelectedTool(ToolType::bone);
    // The stored flag was turned on above, yet the answer is no: effectsEnabled also takes the
    // selected tool into account, so the two must not be used for one another.
    EXPECT_FALSE(effectsEnabled(e));
    enableEffects(e);
    EXPECT_EQ(e.selectedTool(), ToolType::bone);
    EXPECT_EQ(e.toolOf<BoneTool>(ToolType::bone).state().editMode, BoneToolState::EditMode::transform);
    EXPECT_TRUE(effectsEnabled(e));

    e.setSelectedTool(ToolType::mesh);
    enableEffects(e);
    EXPECT_EQ(e.selectedTool(), ToolType::mesh);
    EXPECT_EQ(e.toolOf<MeshTool>(ToolType::mesh).state().editMode, MeshToolState::EditMode::cut);

    // Selecting the effect already selected leaves the secondary selection alone.
    state().selectedEffect = GUID("fx");
    state().secondarySelectedEffects = {GUID("other")};
    selectEffect(e, GUID("fx"));
    EXPECT_EQ(state().secondarySelectedEffects.size(), 1u);
    selectEffect(e, GUID("fx2"));
    EXPECT_TRUE(state().secondarySelectedEffects.empty());
    EXPECT_EQ(state().selectedEffect, GUID("fx2"));
}

TEST_F(EditorToolHostTest, DrawingGuidesAreCreatedToggledAndEdited) {
    Editor& e = editor();
    // With no state stored, the first toggle has to create one with the guides on; the second
    // finds it and turns them off.
    project->setDrawingGuidesState(std::nullopt);
    toggleDrawingGuides(e);
    ASSERT_TRUE(drawingGuidesState(e));
    EXPECT_TRUE(drawingGuidesState(e)->guidesEnabled);
    EXPECT_EQ(drawingGuidesState(e)->guideType, DrawingGuideType::grid);
    EXPECT_EQ(drawingGuidesState(e)->gridGuideSettings(), getDefaultSettings(DrawingGuideType::grid, Float2{128, 96}));
    EXPECT_FLOAT_EQ(drawingGuidesState(e)->symmetryGuideSettings().rotation, float(M_PI / 2));
    // The ruler reset from the project's size: 128 × 96.
    EXPECT_EQ(drawingGuidesState(e)->rulerOrigin, (Float2{64, 48}));
    // The ruler's origin is the middle of the project, while its lengths are fractions of 96, the
    // shorter side: 28.8 for the shape and 15.36 for the line.
    EXPECT_FLOAT_EQ(drawingGuidesState(e)->rulerShapeSize.x, 0.3f * 96);
    EXPECT_FLOAT_EQ(drawingGuidesState(e)->rulerLineWidth, 0.16f * 96);
    toggleDrawingGuides(e);
    EXPECT_FALSE(drawingGuidesState(e)->guidesEnabled);
    toggleRuler(e);
    EXPECT_TRUE(drawingGuidesState(e)->rulerEnabled);

    // Editing with guides and ruler off turns the guides on and keeps the state for a cancel.
    toggleRuler(e);
    // Guides and ruler are both off at this point. The refresh removes the reasons of the toggles
    // above, leaving those of the edit call for the last check.
    e.refresh();
    editDrawingGuideSettings(e);
    EXPECT_TRUE(isEditingGuideAndRulerSettings(e));
    EXPECT_TRUE(drawingGuidesState(e)->guidesEnabled);
    ASSERT_TRUE(drawingGuidesStateForCancel(e));
    // The copy for a cancel equals the current state, so it was taken with the guides already
    // turned on, not before.
    EXPECT_EQ(*drawingGuidesStateForCancel(e), *drawingGuidesState(e));
    EXPECT_TRUE(e.needsRefreshFlags().did(RefreshFlags::changeDrawingGuideState | RefreshFlags::changeUILayout));
}

TEST_F(EditorToolHostTest, UndoAsksTheRunningToolFirst) {
    Editor& e = editor();
    std::vector<std::string>& log = toolLog;
    auto tool = std::make_shared<ToolHostRecordingTool>(e.weak_from_this(), ToolType::text, &log);
    e.setTool(tool);
    e.setSelectedTool(ToolType::text);
    tool->undoAllowed = false;
    pemlark::undo(e);
    pemlark::redo(e);
    // A refusing tool stops undo and redo before either prepares it. Once it allows them, each
    // prepares it once, which makes 2.
    EXPECT_EQ(tool->preparations, 0);
    tool->undoAllowed = true;
    pemlark::undo(e);
    pemlark::redo(e);
    EXPECT_EQ(tool->preparations, 2);
}

// Mend: a symbol whose frame is not a finite frame of the clip opens its clip at the nearest one.
TEST_F(EditorToolHostTest, EnteringASymbolOpensItsClipAtTheClampedFrame) {
    const auto inner = project->addScene("Inner", SmartSetupWorkflow::traditional, true, clips());
    AnimationClip& c = *clips().get(project->scenes().front(), project->id());
    auto symbol = std::make_shared<SymbolLayer>(AnimationClipHandle{inner->id()}, GUID("symbol"));
    // The symbol is put in by hand, without an edit: into the layers, into the timeline order and
    // among the clip's pending changes.
    c.layers.add(symbol);
    c.data.animationLayerOrder.push_back(symbol->id());
    c.markLayerAsAdded(symbol->id());
    struct Case {
        double clipFrame;
        int64_t opened;
    };
    // Frames count from 1, so a NaN and -4 both open frame 1. 3.4 goes to the nearest whole frame,
    // 3, and 5 is taken as it is.
    for (const Case& k : {Case{std::numeric_limits<double>::quiet_NaN(), 1}, Case{-4, 1}, Case{3.4, 3}, Case{5, 5}}) {
        SCOPED_TRACE(k.clipFrame);
        // Entering the symbol leaves the screen in the inner clip, so each round opens the outer
        // scene again.
        AnimationEditor& a = open(project->scenes().front());
        // enterSymbol takes the frame from the symbol's render data and not from the layer, so the
        // odd values are written there.
        a.renderDataSet().withRenderData<SymbolLayer::RenderData>(
            symbol->id(), [&](SymbolLayer::RenderData& d) { d.clipFrame = k.clipFrame; });
        enterSymbol(*a.editor(), symbol->id());
        ASSERT_EQ(screen->editor->currentClip()->id(), inner->id());
        EXPECT_EQ(state().currentFrame, k.opened);
        ASSERT_FALSE(screen->editContext->editingClips.empty());
        // The entry for the opened clip remembers the symbol it was entered through, which ties it
        // to its place in the parent clip.
        EXPECT_EQ(screen->editContext->editingClips.back().parentContext.enteredThroughSymbol, symbol->id());
    }
}

TEST_F(EditorToolHostTest, RefreshReasonsInvalidateAsLittleRenderDataAsTheyMayChange) {
    Editor& e = editor();
    AnimationEditor& a = *screen->editor;
    const GUID clipId = a.currentClip()->id();
    const std::shared_ptr<RenderDataSet> other = engine->renderDataSets()->get(RenderDataSetHandle{clipId, 7});
    // Were both names the same set, the two stale columns could not differ and the table would
    // prove nothing.
    ASSERT_NE(other.get(), &a.renderDataSet());
    struct Case {
        const char* name;
        RefreshFlags flags;
        bool onionSkin;
        bool currentStale, otherStale;
    };
    using F = RefreshFlags;
    // A frame change makes nothing stale and adds nothing to a reason beside it: with a tool
    // change the current set alone is marked. Undo, redo and history steps reach the other set
    // too, as does a change of timeline layer while onion skin shows other frames.
    const Case cases[] = {
        {"a frame change alone", F::changeFrame, false, false, false},
        {"a layout change alone", F::changeUILayout, false, false, false},
        {"the end of an interaction alone", F::endContinuousInteraction, false, false, false},
        {"a frame change with a tool change", F::changeFrame | F::changeTool, false, true, false},
        {"a property", F::modifyLayerProperty, false, true, false},
        {"another timeline layer without onion skin", F::changeAnimationLayer, false, true, false},
        {"another timeline layer with onion skin", F::changeAnimationLayer, true, true, true},
        {"undo or redo", F::undoOrRedo, false, true, true},
        {"a step added to the history", F::addOrRemoveUndoableAction | F::changeFrame, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PerClipEditState perClip = a.perClipEditState();
        perClip.onionSkinEnabled = c.onionSkin;
        a.setPerClipEditState(perClip);
        // Cleared after the onion skin state is set, so that anything that call marks stale is not
        // taken for the effect of the reason under test.
        a.renderDataSet().needsUpdate = false;
        other->needsUpdate = false;
        e.setNeedsRefresh(c.flags);
        // Checked before refresh(): raising a reason marks the sets at once, and the refresh only
        // finds them stale.
        EXPECT_EQ(a.renderDataSet().needsUpdate, c.currentStale);
        EXPECT_EQ(other->needsUpdate, c.otherStale);
        EXPECT_TRUE(e.needsRefreshFlags().did(c.flags));
        e.refresh();
        EXPECT_FALSE(e.needsRefreshFlags().needsRefresh());
    }
    PerClipEditState perClip = a.perClipEditState();
    perClip.onionSkinEnabled = false;
    a.setPerClipEditState(perClip);
}

// A step hands the changes of every loaded clip to the render data, not only the current clip's:
// a clip changed from elsewhere (a new symbol's clip) would otherwise make its sets update anew
// at every frame.
TEST_F(EditorToolHostTest, AStepHandsOnThePendingChangesOfOtherLoadedClipsOnce) {
    Editor& e = editor();
    const auto inner = engine->animationClips()->createAnimationClip(GUID("inner"), "inner", 12, {64, 48}, false, true);
    const GUID layer = inner->data.animationLayerOrder.back();
    const std::shared_ptr<RenderDataSet> set = engine->renderDataSets()->get(RenderDataSetHandle{inner->id(), 1});
    const RenderDataServices& services = screen->editor->renderDataServices();
    // Brings the set up to date first; otherwise its initial stale mark could pass for the effect
    // of the layer change.
    set->updateIfNecessary(services, project->id(), {}, std::nullopt);
    ASSERT_FALSE(set->needsUpdate);

    inner->markLayerAsUpdated(layer);
    e.setNeedsRefresh(RefreshFlags::changeFrame);
    EXPECT_TRUE(inner->refreshFlags.holdsAnything()) << "a frame change hands on nothing";

    e.setNeedsRefresh(RefreshFlags::addOrRemoveUndoableAction);
    // Raising the reason is enough: the pending changes leave the clip and its set becomes stale
    // before any refresh runs.
    EXPECT_FALSE(inner->refreshFlags.holdsAnything());
    EXPECT_TRUE(set->needsUpdate) << "the other clip's set learnt of its change";
    set->updateIfNecessary(services, project->id(), {}, std::nullopt);
    // Stands for the next frame's request. Had the change stayed pending in the clip, the set
    // would come out stale again.
    set->updateIfNecessary(services, project->id(), {}, std::nullopt);
    EXPECT_FALSE(set->needsUpdate) << "and no longer updates at every request";
    e.refresh();
}

// A tool that raises one more reason while it is refreshed, and writes down what it was given.
class ToolHostRaisingTool final : public BaseTool {
public:
    ToolHostRaisingTool(std::weak_ptr<Editor> editor, std::vector<RefreshFlags>* seen)
        : BaseTool(std::move(editor)), mSeen(seen) {}
    [[nodiscard]] ToolType type() const override { return ToolType::gradient; }
    // Notes its flags before raising changeEffect, so the list shows what the editor passed in and
    // not what the tool added.
    void refresh(RefreshFlags flags) override {
        mSeen->push_back(flags);
        editor().setNeedsRefresh(RefreshFlags::changeEffect);
    }

private:
    std::vector<RefreshFlags>* mSeen;
};

TEST_F(EditorToolHostTest, ARefreshHandsLaterReceiversTheReasonsRaisedDuringItThenForgetsThem) {
    engine->timelineFactory = nullptr;  // the recording timeline below is the screen's first
    Editor& e = editor();
    std::vector<RefreshFlags> toolSaw;
    e.setTool(std::make_shared<ToolHostRaisingTool>(e.weak_from_this(), &toolSaw));
    e.setSelectedTool(ToolType::gradient);
    // Selecting the tool has raised reasons of its own. This refresh uses them up, and the list is
    // emptied so that it starts with the two rounds below.
    e.refresh();
    toolSaw.clear();
    const auto timeline = std::make_shared<test::RecordingTimeline>();
    e.viewController()->timelineFactory = [timeline](AnimationEditor&) { return timeline; };
    e.setNeedsRefresh(RefreshFlags::changeSelection);
    e.refresh();
    e.setNeedsRefresh(RefreshFlags::changeSelection);
    e.refresh();
    // Two refreshes, two calls: a reason raised during a refresh does not call the tool again,
    // which would never end with a tool that raises one every time. The second call sees
    // changeSelection alone, so the effect reason of the first round did not carry over.
    ASSERT_EQ(toolSaw.size(), 2u);
    EXPECT_TRUE(toolSaw[1].didOnly(RefreshFlags::changeSelection));
    // The timeline refreshes after the tool: it is given the tool's reason too.
    ASSERT_FALSE(timeline->refreshes.empty());
    EXPECT_TRUE(timeline->refreshes.back().didOnly(RefreshFlags::changeSelection | RefreshFlags::changeEffect));
    // changeEffect came up while the refresh was running and is cleared with the rest; if it
    // stayed, this editor would ask for a refresh forever.
    EXPECT_FALSE(e.needsRefreshFlags().needsRefresh());
}

TEST_F(EditorToolHostTest, ARefreshTakesTheCanvasFlipAndFingerDrawingFromThePreferences) {
    Editor& e = editor();
    setVisibleCanvasArea(e, Rect({0, 0}, {128, 96}));
    showWorldAsCanvasPixels();
    const Float2 centre = visibleCanvasArea(e).center();
    // Remembers which world point lies under the middle of the visible area, (64, 48), before the
    // flip.
    const Float2 worldAtCentre = canvas->worldToCanvas().inverted() * centre;
    const auto preferences = engine->preferences();
    preferences->setFlipCanvasX(true);
    Preferences::Gestures gestures = preferences->gestures();
    gestures.fingerDrawingEnabled = false;
    preferences->setGestures(gestures);
    e.setNeedsRefresh(RefreshFlags::changeUILayout);
    // Changing the preferences does not touch the canvas by itself; the refresh reads them and
    // passes them on.
    e.refresh();
    EXPECT_TRUE(canvas->flipX());
    EXPECT_FALSE(canvas->flipY());
    const Float2 after = canvas->worldToCanvas() * worldAtCentre;
    // The remembered point is still in the middle, so the flip mirrors about the centre of the
    // visible area and the view does not jump. The tolerance allows for rounding in the inverse.
    EXPECT_NEAR(after.x, centre.x, 1e-3);
    EXPECT_NEAR(after.y, centre.y, 1e-3);
    EXPECT_FALSE(canvas->pencilInputRecognizer()->fingerTouchesAllowed);
    // The preferences belong to the engine and not to this test, so both changed values are put
    // back.
    preferences->setFlipCanvasX(false);
    gestures.fingerDrawingEnabled = true;
    preferences->setGestures(gestures);
}

}  // namespace
}  // namespace pemlark
