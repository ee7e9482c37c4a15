// The shape preset grid's delegate for the Editor.
#include "engine/editor/toolhost/EditorShapePresets.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ShapePreset.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/toolhost/Editor.hpp"

namespace pemlark {

// An index below zero or past the last kind, or a kind without a preset, gives false. True means
// that the preset exists: without an open animation editor nothing is inserted and the result is
// still true.
bool EditorShapePresets::shapePresetPopoverInsertPreset(int64_t index) {
    if (index < 0 || index >= int64_t(allShapePresetTypes.size())) return false;
    const std::shared_ptr<const ShapePreset>& preset = shapePreset(allShapePresetTypes[size_t(index)]);
    if (!preset) return false;
    if (const auto editor = mEditor.animationEditor()) (void)insertShape(*editor, InsertShapeAction{preset});
    return true;
}

void EditorShapePresets::shapePresetPopoverSelectTransformTool() { mEditor.setSelectedTool(ToolType::transform); }

}  // namespace pemlark
