#pragma once
// What a bone rig hands the layers it deforms for one frame: the matrices that take a point of
// the bind pose to its posed place, and the spaces they work in. The bind pose and the progress
// of the rig's actions come with the bone rig itself.
#include "engine/foundation/AffineTransform.hpp"

#include <cstdint>
#include <vector>

namespace pemlark {

// How the in and out controls of a path's control points follow the bones.
enum class InOutPathControlSkinningMode : uint8_t { legacySmooth = 0, localized = 1, smooth = 2 };

struct SkinningData {
    std::vector<AffineTransform> skinningMatrices;
    AffineTransform worldToSkinning;
    AffineTransform skinningToWorld;
    InOutPathControlSkinningMode inOutControlSkinningMode = InOutPathControlSkinningMode::smooth;
    float longestBindPoseBoneScale = 0;
    bool operator==(const SkinningData&) const = default;
};

}  // namespace pemlark
