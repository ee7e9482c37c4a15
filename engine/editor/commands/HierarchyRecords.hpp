#pragma once
// The parameters of the hierarchy commands (Hierarchy.hpp): moves in a clip's transform hierarchy
// and among the bones of a bone effect, as the hierarchy panels make them.
#include "engine/foundation/GUID.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pemlark {

struct EditTransformHierarchyAction {
    static constexpr std::string_view localizationKey = "action.edit_transform_hierarchy";
    struct Move {
        GUID layer;
        std::optional<GUID> fromParent;  // as the panel showed it; not consulted
        std::optional<GUID> intoParent;  // none: among the roots
        int64_t toIndex = 0;
        bool removeFromHierarchy = false;  // the layer and its subtree leave the hierarchy
    };
    std::vector<Move> moves;
};

struct EditBoneHierarchyAction {
    static constexpr std::string_view localizationKey = "action.edit_bone_hierarchy";
    struct Move {
        int64_t bone = -1;                   // index into the effect's bones
        std::optional<int64_t> fromParent;  // as the panel showed it; not consulted
        std::optional<int64_t> intoParent;  // none: among the roots
        int64_t toIndex = 0;
    };
    GUID boneEffectId;
    std::vector<Move> moves;
};

}  // namespace pemlark
