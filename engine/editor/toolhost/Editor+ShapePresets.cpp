// The Editor as the shape preset grid's delegate.
#include "engine/editor/toolhost/Editor.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ShapePreset.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"

namespace pemlark {

// True means that the index names a preset, not that a shape was inserted: the result of
// insertShape is discarded, and a missing animation editor also yields true. The range is checked
// before the index is cast to size_t.
bool Editor::shapePresetPopoverInsertPreset(int64_t index) {
    if (index < 0 || index >= int64_t(allShapePresetTypes.size())) return false;
    const std::shared_ptr<const ShapePreset>& preset = shapePreset(allShapePresetTypes[size_t(index)]);
    if (!preset) return false;
    if (const auto editor = animationEditor()) (void)insertShape(*editor, InsertShapeAction{preset});
    return true;
}

void Editor::shapePresetPopoverSelectTransformTool() { setSelectedTool(ToolType::transform); }

}  // namespace pemlark
