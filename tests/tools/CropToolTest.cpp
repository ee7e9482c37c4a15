// The crop tool on a real editor: choosing it picks the whole canvas, typed sides above 4096
// are limited in the rectangle and its undo record, a gizmo drag is one merged step, and leaving
// the tool takes its steps out of both stacks.
#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/tools/crop/CropTool.hpp"
#include "engine/tools/crop/CropToolEditAction.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pemlark::test::croptool {
namespace {

Crop cropOf(int64_t x, int64_t y, int64_t w, int64_t h) { return Crop{IntRect(x, y, w, h)}; }

class CropToolFixture : public AnimationEditorFixture {
protected:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
    }
    [[nodiscard]] Editor& ed() const { return *editor().editor(); }
    CropTool& choose() {
        ed().setSelectedTool(ToolType::crop);
        ed().setNeedsRefresh(RefreshFlags::changeToolState);
        ed().refresh();
        return ed().toolOf<CropTool>(ToolType::crop);
    }
    [[nodiscard]] Crop whole() const {
        const Resolution& r = clip().resolution;
        return cropOf(0, 0, r.width, r.height);
    }
    [[nodiscard]] size_t cropSteps() const {
        size_t n = 0;
        for (const auto& group : history().undoStack())
            for (const auto& action : group.actions) n += action->type() == int64_t(EditorActionType::tempCropRegionEdit);
        for (const auto& group : history().redoStack())
            for (const auto& action : group.actions) n += action->type() == int64_t(EditorActionType::tempCropRegionEdit);
        return n;
    }
    [[nodiscard]] std::string lastStepName() const {
        return history().undoStack().empty() ? std::string() : HistoryManager::getEditName(history().undoStack().back());
    }
};

TEST_F(CropToolFixture, TypedSidesAreLimitedAndEachEditIsAStep) {
    CropTool& tool = choose();
    EXPECT_EQ(tool.getCrop(), whole()) << "choosing the tool picks the whole canvas";
    EXPECT_EQ(cropSteps(), 0u) << "without a step";
    EXPECT_FALSE(tool.cropGizmo()->isHidden());

    const size_t before = history().undoStack().size();
    tool.setCrop(cropOf(10, 20, 5000, 300));
    EXPECT_EQ(tool.getCrop(), cropOf(10, 20, 4096, 300));
    ed().refresh();
    EXPECT_EQ(tool.cropGizmo()->crop(), cropOf(10, 20, 4096, 300)) << "the gizmo follows on the refresh";
    tool.setCrop(cropOf(-5, 20, 100, 300));
    ASSERT_EQ(history().undoStack().size(), before + 2) << "separate edits are separate steps";
    EXPECT_EQ(lastStepName(), "action.crop_region");

    ed().undo();
    ed().refresh();
    EXPECT_EQ(tool.getCrop(), cropOf(10, 20, 4096, 300));
    ed().undo();
    ed().refresh();
    EXPECT_EQ(tool.getCrop(), whole());
    ed().redo();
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
    const Float2 from(corner.center());
    // The handle's recogniser keeps one edit group open for the drag.
    history().beginEdits();
    gizmo.dragHandle(corner, ContinuousInputState::began, from);
    for (int i = 1; i <= 20; ++i) gizmo.dragHandle(corner, ContinuousInputState::changed, from - Float2{float(i), float(i)});
    gizmo.dragHandle(corner, ContinuousInputState::ended, from - Float2{20, 20});
    history().endEdits();
    ASSERT_EQ(history().undoStack().size(), before + 1);
    EXPECT_EQ(lastStepName(), "action.crop_region");
    const auto& actions = history().undoStack().back().actions;
    ASSERT_EQ(actions.size(), 1u) << "merged into one record";
    const auto* edit = dynamic_cast<const CropToolEditAction*>(actions[0].get());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->oldCrop, start);
    EXPECT_EQ(edit->newCrop, tool.getCrop());
    EXPECT_NE(tool.getCrop(), start);

    tool.setCrop(cropOf(1, 2, 3, 4));
    ed().undo();
    ed().refresh();
    EXPECT_EQ(cropSteps(), 2u) << "one to undo, one to redo";
    ed().setSelectedTool(ToolType::brush);
    ed().refresh();
    EXPECT_EQ(cropSteps(), 0u);
    EXPECT_FALSE(tool.addedTempCropEditsSinceLastHistoryReset());

    // Coming back picks the whole canvas again, whatever was chosen.
    EXPECT_EQ(choose().getCrop(), whole());
}

}  // namespace
}  // namespace pemlark::test::croptool
