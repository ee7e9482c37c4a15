// The shape grid with the Editor as its delegate: a tap inserts the preset of its cell as one
// undo step and switches to the transform tool; without an open animation editor the tool still
// switches; a number beyond the nine presets changes nothing.
#include "engine/editor/ShapePreset.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorShapePresets.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/toolkit/popovers/ShapePresetPopover.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

// Wires a preset popover to the fixture's Editor and reads what a choice did from the undo stack,
// the drawing's layer list and the selected tool. The brush is selected first, so a switch to the
// transform tool shows. The last test points the same popover at an Editor made without an
// animation editor.
class ShapeGridTest : public test::PixelTextureFixture {
protected:
    void SetUp() override {
        PixelTextureFixture::SetUp();
        selectPaintDrawing();
        ed().setSelectedTool(ToolType::brush);
        popover->delegate = editor().editor()->shapePresetPopoverDelegate();
    }
    std::shared_ptr<ShapePresetPopover> popover = std::make_shared<ShapePresetPopover>();
};

TEST_F(ShapeGridTest, ATapInsertsItsShapeAsOneStepAndSwitchesToTheTransformTool) {
    const size_t steps = history().undoStack().size();
    const size_t layers = drawing->layers.size();
    // Indices start at 0, so 8 is the last of the nine presets and 9, used in the next test, is
    // the first one out of range.
    popover->choose(8);
    ASSERT_EQ(history().undoStack().size(), steps + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.add_shape");
    ASSERT_EQ(drawing->layers.size(), layers + 1);
    // Looking the layer up by the last id also checks that the insertion appended it; a missing
    // layer or another kind of layer gives null here.
    const auto shape = std::dynamic_pointer_cast<PathLayer>(clip().layers[drawing->layers.back()]);
    ASSERT_TRUE(shape) << "a path layer on top of the drawing";
    EXPECT_EQ(ed().selectedTool(), ToolType::transform);
    pemlark::undo(ed());
    // The drawing is fetched from the clip again, so the check reads what the clip holds after the
    // undo.
    EXPECT_EQ(clip().drawings[GUID("paint.1")]->layers.size(), layers) << "one step takes it away";
}

TEST_F(ShapeGridTest, ANumberBeyondTheNinePresetsChangesNothing) {
    const size_t steps = history().undoStack().size();
    for (const int64_t index : {int64_t(9), int64_t(-1)}) {
        popover->choose(index);
        EXPECT_EQ(history().undoStack().size(), steps);
        EXPECT_EQ(ed().selectedTool(), ToolType::brush);
    }
}

TEST_F(ShapeGridTest, WithoutAnAnimationEditorTheToolStillSwitches) {
    AnimationClip& c = *clips().get(project->scenes().front(), project->id());
    EditorOptions options;
    options.pixelLayerSize = {128, 96};
    const std::shared_ptr<Editor> alone =
        Editor::make(engine, canvas, c.getLayerResolver(), nullptr, std::move(options), EditorState{});
    ASSERT_FALSE(alone->animationEditor());
    alone->setSelectedTool(ToolType::brush);
    popover->delegate = alone->shapePresetPopoverDelegate();
    popover->choose(0);
    EXPECT_EQ(alone->selectedTool(), ToolType::transform);
}

}  // namespace
}  // namespace pemlark
