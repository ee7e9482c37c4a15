// The transform tool's part of the clear, cut and copy commands while it holds moved content: the
// vector content the path-edit sub-tool moved, the selected pixels the pixel sub-tool moved.
#include "engine/tools/transform/TransformTool.hpp"

#include "engine/editor/history/HistoryManager.hpp"
#include "engine/tools/transform/PathEditTransformSubTool.hpp"
#include "engine/tools/transform/PixelLayerTransformSubTool.hpp"

namespace pemlark {

// Lets clear, cut and copy act on content a sub-tool is still holding. Both queries first compare
// the current sub-tool with the one they serve and answer false or no layer when it is another.
// For moved pixels, movedSelectionLayer names the layer, renderMovedSelection draws them into a
// texture and dropMovedSelection discards the move.
bool TransformTool::clearPathEditSelection() {
    if (!mCurrentSubTool || mCurrentSubTool != mPathEditTransformSubTool) return false;
    PathEditTransformSubTool& subTool = *mPathEditTransformSubTool;
    // New stroke layers get the first try; if there are none, or deleting them reports false, the
    // split shapes are tried next.
    if (!subTool.newLayerIdsForSelectionStrokes().empty() && subTool.deleteMovedSelectionLayers()) return true;
    if (subTool.canClearSplitVectorShapes()) return subTool.clearSplitVectorShapes();
    return false;
}

std::optional<GUID> TransformTool::movedSelectionLayer() const {
    if (!mCurrentSubTool || mCurrentSubTool != mPixelLayerTransformSubTool) return std::nullopt;
    if (!mPixelLayerTransformSubTool->isMovingSelection()) return std::nullopt;
    return mPixelLayerTransformSubTool->layerId();
}

void TransformTool::renderMovedSelection(const std::shared_ptr<Texture>& target) {
    if (mPixelLayerTransformSubTool) mPixelLayerTransformSubTool->renderMovedSelection(target);
}

void TransformTool::dropMovedSelection() {
    if (!movedSelectionLayer()) return;
    mPixelLayerTransformSubTool->dropMove();
    const std::shared_ptr<HistoryManager> history = editor().history();
    if (history && wereTemporaryActionsAddedSinceToolEnter)
        history->replaceToolInternalEdits({int64_t(EditorActionType::temporaryPixelLayerTransformEdit)}, false, {});
    // With the flag cleared, the next endCurrentSubTool takes its plain branch and merges no
    // temporary steps.
    wereTemporaryActionsAddedSinceToolEnter = false;
    editor().setNeedsRefresh(RefreshFlags::changeToolState);
}

}  // namespace pemlark
