// The vector region fill: the targets of a tap on vector content.
#include "engine/tools/fill/FillTool.hpp"

#include "engine/tools/fill/FillTool+Private.hpp"

namespace pemlark {

FillTool::VectorTargets FillTool::resolveVectorTargets() const { return {}; }

void FillTool::vectorFill(const VectorTargets& targets, Float2 locationInWorld) {
    (void)targets, (void)locationInWorld;
}

}  // namespace pemlark
