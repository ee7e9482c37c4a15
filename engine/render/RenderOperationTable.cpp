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
    registerBrushOperations(table);
    registerVideoOperation(table);
    // GPU vector shapes
    registerGPUVectorOperations(table);
    // vector content drawn on the CPU
    registerVectorOperations(table);
    return table;
}

}  // namespace pemlark
