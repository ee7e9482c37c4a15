#include "engine/render/RenderOperation.hpp"

namespace pemlark {

RenderOperationTable makeRenderOperationTable() {
    RenderOperationTable table;
    registerCompositeOperations(table);
    registerTargetOperations(table);
    registerBlitOperations(table);
    registerEffectOperations(table);
    // overlays, tool passes and video
    registerOverlayOperations(table);
    registerToolPassOperations(table);
    return table;
}

}  // namespace pemlark
