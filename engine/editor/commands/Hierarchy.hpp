#pragma once
// Re-parenting in the transform hierarchy of a clip and among the bones of a bone effect.
#include "engine/editor/Forward.hpp"
#include "engine/editor/commands/HierarchyRecords.hpp"

#include <cstdint>
#include <unordered_map>

namespace pemlark {

// Re-parents layers in the clip's transform hierarchy (or takes them out with their subtree),
// each keeping its world placement through its transform keyframes; one undo step. A move
// under the layer itself or one of its descendants is skipped, so the hierarchy stays a forest.
void editTransformHierarchy(AnimationEditor& editor, const EditTransformHierarchyAction& action);
// Re-parents bones of one bone effect (Hierarchy+Bones.cpp), each keeping its
// posed place through its bind pose and, at every frame its position or rotation is keyed
// on, through those keyframes; the bones are then stored parents first, their parent and IK
// target indices and pose channels renumbered. One undo step. A move of a bone, or under a
// parent, outside the bones, or under the bone itself or one of its descendants, is skipped;
// nothing happens without a move left or without that bone effect in the clip. Gives each old
// bone index's new one, empty when nothing happened.
std::unordered_map<int64_t, int64_t> editBoneHierarchy(AnimationEditor& editor, const EditBoneHierarchyAction& action);

}  // namespace pemlark
