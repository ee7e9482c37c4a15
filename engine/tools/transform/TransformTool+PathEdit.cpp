// The transform tool's part of the clear command while it edits vector content.
#include "engine/tools/transform/TransformTool.hpp"

#include "engine/tools/transform/PathEditTransformSubTool.hpp"

namespace pemlark {

bool TransformTool::clearPathEditSelection() {
    if (!mCurrentSubTool || mCurrentSubTool != mPathEditTransformSubTool) return false;
    PathEditTransformSubTool& subTool = *mPathEditTransformSubTool;
    if (!subTool.newLayerIdsForSelectionStrokes().empty() && subTool.deleteMovedSelectionLayers()) return true;
    if (subTool.canClearSplitVectorShapes()) return subTool.clearSplitVectorShapes();
    return false;
}

}  // namespace pemlark
