#pragma once
// The shape preset grid's delegate for the Editor: the preset of that kind number as one undo
// step of the animation editor, when one is open; then the transform tool. Made and owned by its
// Editor, which outlives it. Main thread only.
#include "engine/editor/Forward.hpp"
#include "engine/toolkit/popovers/ShapePresetPopoverDelegate.hpp"

#include <cstdint>

namespace pemlark {

class EditorShapePresets final : public ShapePresetPopoverDelegate {
public:
    explicit EditorShapePresets(Editor& editor) : mEditor(editor) {}

    bool shapePresetPopoverInsertPreset(int64_t index) override;
    void shapePresetPopoverSelectTransformTool() override;

private:
    Editor& mEditor;
};

}  // namespace pemlark
