// The crop tool on a real editor: choosing it picks the whole canvas, typed sides above 4096
// are limited in the rectangle and its undo record, a gizmo drag is one merged step, and leaving
// the tool takes its steps out of both stacks.
#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/tools/crop/CropTool.hpp"
#include "engine/tools/crop/CropToolEditAction.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "platform/dispatch/MainTask.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pemlark::test::croptool {
namespace {

// Drives the crop tool through an open editor and judges it by the rectangle it holds, its gizmo,
// the clip's resolution and the history. Each test starts from choose() and edits the tool it
// returns, by setCrop, by gizmo drags or by the inspector's fields. cropSteps() then tells how
// many temporary region records those edits have left. After an undo or redo the editor is
// refreshed before the tool or gizmo is read. The tests that apply a crop wait for it, because it
// ends only after applyCrop has returned.
Crop cropOf(int64_t x, int64_t y, int64_t w, int64_t h) { return Crop{IntRect(x, y, w, h)}; }

class CropToolFixture : public AnimationEditorFixture {
protected:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
    }
    [[nodiscard]] Editor& ed() const { return *editor().editor(); }
    // The refresh runs before the tool is handed out, so the caller finds its crop already set up.
    // Calling this again after another tool was selected starts the region over.
    CropTool& choose() {
        ed().setSelectedTool(ToolType::crop);
        ed().setNeedsRefresh(RefreshFlags::changeToolState);
        ed().refresh();
        return ed().toolOf<CropTool>(ToolType::crop);
    }
    // Read from the clip at each call, so the result follows the resolution and must not be kept
    // across an applied crop.
    [[nodiscard]] Crop whole() const {
        const Resolution& r = clip().resolution;
        return cropOf(0, 0, r.width, r.height);
    }
    // Counts records, not groups, and looks in both stacks: an undone edit has only moved to the
    // redo side and still counts. Each comparison adds 0 or 1.
    [[nodiscard]] size_t cropSteps() const {
        size_t n = 0;
        for (const auto& group : history().undoStack())
            for (const auto& action : group.actions) n += action->type() == int64_t(EditorActionType::tempCropRegionEdit);
        for (const auto& group : history().redoStack())
            for (const auto& action : group.actions) n += action->type() == int64_t(EditorActionType::tempCropRegionEdit);
        return n;
    }
    // The empty check comes first because back() on an empty stack is undefined.
    [[nodiscard]] std::string lastStepName() const {
        return history().undoStack().empty() ? std::string() : HistoryManager::getEditName(history().undoStack().back());
    }
};

TEST_F(CropToolFixture, TypedSidesAreLimitedAndEachEditIsAStep) {
    CropTool& tool = choose();
    EXPECT_EQ(tool.getCrop(), whole()) << "choosing the tool picks the whole canvas";
    EXPECT_EQ(cropSteps(), 0u) << "without a step";
    EXPECT_FALSE(tool.cropGizmo()->isHidden());

    // Steps are counted relative to this size, so whatever is already in the history does not
    // matter.
    const size_t before = history().undoStack().size();
    // Only the width is over the limit: 5000 becomes 4096, while the origin and the height of 300
    // stay as typed.
    tool.setCrop(cropOf(10, 20, 5000, 300));
    EXPECT_EQ(tool.getCrop(), cropOf(10, 20, 4096, 300));
    ed().refresh();
    EXPECT_EQ(tool.cropGizmo()->crop(), cropOf(10, 20, 4096, 300)) << "the gizmo follows on the refresh";
    tool.setCrop(cropOf(-5, 20, 100, 300));
    ASSERT_EQ(history().undoStack().size(), before + 2) << "separate edits are separate steps";
    EXPECT_EQ(lastStepName(), "action.crop_region");

    // The two undos walk back through both edits: the first returns to 10, 20, 4096, 300, the
    // second to the whole canvas.
    pemlark::undo(ed());
    ed().refresh();
    EXPECT_EQ(tool.getCrop(), cropOf(10, 20, 4096, 300));
    pemlark::undo(ed());
    ed().refresh();
    EXPECT_EQ(tool.getCrop(), whole());
    pemlark::redo(ed());
    ed().refresh();
    EXPECT_EQ(tool.getCrop(), cropOf(10, 20, 4096, 300)) << "the record holds the limited width";
    EXPECT_EQ(tool.cropGizmo()->crop(), cropOf(10, 20, 4096, 300));
}

TEST_F(CropToolFixture, ADragIsOneStepAndLeavingTheToolRemovesTheSteps) {
    CropTool& tool = choose();
    const Crop start = tool.getCrop();
    const size_t before = history().undoStack().size();
    CropGizmo& gizmo = *tool.cropGizmo();
    GizmoHandle& corner = *gizmo.resizeHandles()[2];
    // A copy taken before the drag, so every later position is measured from the start and not
    // from wherever the handle has moved to.
    const Float2 from(corner.center());
    // The handle's recogniser keeps one edit group open for the drag.
    history().beginEdits();
    gizmo.dragHandle(corner, ContinuousInputState::began, from);
    // The offsets are totals, not increments: the finger is 1 unit from the start, then 2, up to
    // 20 on both axes. The ended event repeats the last place, so 22 events in all must leave one
    // record.
    for (int i = 1; i <= 20; ++i) gizmo.dragHandle(corner, ContinuousInputState::changed, from - Float2{float(i), float(i)});
    gizmo.dragHandle(corner, ContinuousInputState::ended, from - Float2{20, 20});
    history().endEdits();
    ASSERT_EQ(history().undoStack().size(), before + 1);
    EXPECT_EQ(lastStepName(), "action.crop_region");
    // This reference and the pointer taken from it look into the undo stack, so they are used only
    // before the next edit changes it.
    const auto& actions = history().undoStack().back().actions;
    ASSERT_EQ(actions.size(), 1u) << "merged into one record";
    const auto* edit = dynamic_cast<const CropToolEditAction*>(actions[0].get());
    ASSERT_NE(edit, nullptr);
    // A merged record spans the whole drag: the old side comes from before the first event, the
    // new side from the last one.
    EXPECT_EQ(edit->oldCrop, start);
    EXPECT_EQ(edit->newCrop, tool.getCrop());
    // Without this, a drag that moved nothing could satisfy the comparisons above.
    EXPECT_NE(tool.getCrop(), start);

    // Undoing this second edit puts a region record on the redo side while the drag's stays on the
    // undo side, so leaving the tool has to clear both.
    tool.setCrop(cropOf(1, 2, 3, 4));
    pemlark::undo(ed());
    ed().refresh();
    EXPECT_EQ(cropSteps(), 2u) << "one to undo, one to redo";
    ed().setSelectedTool(ToolType::brush);
    ed().refresh();
    EXPECT_EQ(cropSteps(), 0u);
    EXPECT_FALSE(tool.addedTempCropEditsSinceLastHistoryReset());

    // Coming back picks the whole canvas again, whatever was chosen.
    EXPECT_EQ(choose().getCrop(), whole());
}

TEST_F(CropToolFixture, ApplyingDoesNothingForTheWholeCanvasOrAnEmptySide) {
    CropTool& tool = choose();
    const Resolution r = clip().resolution;
    for (const Crop& crop : {whole(), cropOf(0, 0, 0, 100), cropOf(5, 5, 40, -1)}) {
        SCOPED_TRACE(crop.cropRect.description());
        tool.setCrop(crop);
        // Taken after setCrop, so that a step made by choosing the region belongs to the baseline
        // and only applyCrop is measured.
        const size_t steps = history().undoStack().size();
        bool finished = false;
        tool.applyCrop([&] { finished = true; });
        // Gives a crop that was started after all time to show itself; checks made straight after
        // the call could pass too early.
        wait(0.5);
        EXPECT_FALSE(tool.currentCropTask());
        EXPECT_FALSE(finished) << "nothing was started";
        EXPECT_EQ(history().undoStack().size(), steps) << "no step is removed or added";
        EXPECT_EQ(clip().resolution, r);
        EXPECT_TRUE(screen->editContext->savingEnabled);
    }
}

TEST_F(CropToolFixture, ApplyingRemovesTheRegionStepsThenCropsBehindTheProgressScreen) {
    CropTool& tool = choose();
    // The inspector's fields set one value each; the size is limited as the gizmo's is.
    const auto& groups = tool.inspectorControls();
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_EQ(groups[0].controls.size(), 3u);
    EXPECT_EQ(groups[0].controls[0].id(), GUID("crop_origin"));
    EXPECT_EQ(groups[1].controls[0].id(), GUID("crop_apply"));
    const auto* originField = groups[0].controls[0].as<DualInputControl<int64_t>>();
    const auto* sizeField = groups[0].controls[1].as<DualInputControl<int64_t>>();
    // The controls are picked by position, so their type is checked before the pointers are
    // dereferenced.
    ASSERT_TRUE(originField && sizeField);
    const auto& origin = *originField;
    const auto& size = *sizeField;
    // Each callback replaces one number and keeps the other three: x, y, width, then height.
    origin.onLeftValueChange(16);
    origin.onRightValueChange(8);
    size.onLeftValueChange(64);
    size.onRightValueChange(5000);
    EXPECT_EQ(tool.getCrop(), cropOf(16, 8, 64, 4096));
    EXPECT_EQ(size.rightValue(), 4096);
    // The fifth edit: the two height changes stay separate records, and the region ends as 16, 8,
    // 64, 40, which gives the 64 by 40 resolution expected below.
    size.onRightValueChange(40);
    EXPECT_EQ(cropSteps(), 5u);

    // The progress screen is presented on the editor's screen, the crop runs behind it.
    const std::shared_ptr<ui::ViewController> host = std::static_pointer_cast<ui::ViewController>(ed().viewController());
    ASSERT_TRUE(host);
    bool finished = false;
    tool.applyCrop([&] { finished = true; });
    EXPECT_EQ(cropSteps(), 0u) << "the region steps leave the history first";
    EXPECT_TRUE(tool.currentCropTask());
    tool.applyCrop();  // a second press while it runs does nothing
    EXPECT_TRUE(waitUntil([&] { return finished; }, 600)) << "the crop and the screen's transitions end";
    EXPECT_FALSE(tool.currentCropTask());
    EXPECT_FALSE(host->presentedViewController()) << "the progress screen is gone";
    EXPECT_EQ(screen->editor->currentClip()->resolution, (Resolution{64, 40}));
    EXPECT_EQ(project->resolution(), (Resolution{64, 40}));
    EXPECT_TRUE(screen->editContext->savingEnabled);
    ASSERT_FALSE(history().undoStack().empty());
    // The finished crop leaves a step of its own, named apart from the region edits, whose records
    // are gone.
    EXPECT_EQ(lastStepName(), "action.crop");
    EXPECT_EQ(cropSteps(), 0u);
}

// An alert up over the editor's screen does not keep the crop off: it runs behind its progress
// screen, which goes alone, and the alert stays.
TEST_F(CropToolFixture, ACropAppliedUnderAnAlertRunsAndTheAlertStays) {
    CropTool& tool = choose();
    tool.setCrop(cropOf(0, 0, 32, 16));
    const std::shared_ptr<ui::ViewController> host = std::static_pointer_cast<ui::ViewController>(ed().viewController());
    ASSERT_TRUE(host);
    const auto alert = ui::AlertController::make("Not Saved", "The disk is full.", ui::AlertControllerStyle::alert);
    alert->addAction({"OK", ui::AlertActionStyle::cancel, {}});
    // The alert takes the host's presented place before the crop starts. That is why the progress
    // screen is looked for on the alert afterwards, while the host must still present the alert.
    host->present(alert, false);
    bool finished = false;
    tool.applyCrop([&] { finished = true; });
    EXPECT_TRUE(waitUntil([&] { return finished; }, 600));
    EXPECT_EQ(screen->editor->currentClip()->resolution, (Resolution{32, 16}));
    EXPECT_EQ(host->presentedViewController(), alert);
    EXPECT_FALSE(alert->presentedViewController()) << "the progress screen is gone";
    EXPECT_TRUE(screen->editContext->savingEnabled);
}

}  // namespace
}  // namespace pemlark::test::croptool
