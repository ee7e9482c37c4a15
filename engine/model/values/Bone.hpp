#pragma once
// The bones of a rig as the clip reads them: which layers a bone binds, and the set of a rig's
// bones that deform one layer.
#include "engine/effects/BoneRig.hpp"
#include "engine/foundation/DynamicIndexOptionSet.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/model/Forward.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace pemlark {

// Whether the bone's boundLayers holds the layer or an ancestor of it: the layer it is an effect
// of, else its parent group, else the animation layer of its drawing, each only when the clip
// holds it, up to a layer without one.
[[nodiscard]] bool bindsLayerOrAncestor(const Bone& bone, const GUID& layerId, const AnimationClip& clip);

// The indices of the bones that deform one layer.
struct BoneIndexBindSet {
    DynamicIndexOptionSet boundBones;
    bool operator==(const BoneIndexBindSet&) const = default;

    // None (every bone) when no bone has bound layers or the clip lacks the layer; else the bones
    // that bind the layer or an ancestor; when none does, the bones without bound layers (an
    // empty set when every bone has some).
    [[nodiscard]] static std::optional<BoneIndexBindSet> forLayer(const GUID& layerId, const std::vector<Bone>& bones,
                                                                  const AnimationClip& clip);
};

}  // namespace pemlark
