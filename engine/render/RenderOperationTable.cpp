#include "engine/render/RenderOperation.hpp"

namespace pemlark {

RenderOperationTable makeRenderOperationTable() {
    RenderOperationTable table;
    registerCompositeOperations(table);
    registerTargetOperations(table);
    registerBlitOperations(table);
    return table;
}

}  // namespace pemlark
