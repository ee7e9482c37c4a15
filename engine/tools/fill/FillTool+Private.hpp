#pragma once
// What the fill tool's files share.
#include "engine/foundation/GUID.hpp"
#include "engine/tools/fill/FillTool.hpp"

#include <optional>
#include <vector>

namespace pemlark {

// The layers a tap's vector fill works on, whether the vector fill applies, and whether it must
// only add shapes (a fill reference's shapes are never recoloured).
struct FillTool::VectorTargets {
    std::optional<std::vector<GUID>> layers;
    bool applies = false;
    bool forceAddFillShapes = false;
};

}  // namespace pemlark
