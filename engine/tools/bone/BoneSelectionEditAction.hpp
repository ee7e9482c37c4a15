#pragma once
// The undo record of the bone tool's selection following its bone to another index, as the bones
// are stored anew (a reorder of the bone hierarchy): the selected index before and after. Recorded
// after the bones' own change in the same step, so an undo gives the old index back once the old
// order is restored and a redo the new one. Undone and redone through the callbacks the bone tool
// registers for its type. Owns nothing.
#include "engine/editor/commands/HierarchyRecords.hpp"
#include "engine/editor/history/UndoableAction.hpp"

#include <cstdint>
#include <string>

namespace pemlark {

class BoneSelectionEditAction final : public UndoableAction, public RedoableAction {
public:
    BoneSelectionEditAction(int64_t oldIndex, int64_t newIndex) : oldIndex(oldIndex), newIndex(newIndex) {}

    [[nodiscard]] int64_t type() const override { return int64_t(EditorActionType::boneSelectionEdit); }
    [[nodiscard]] std::string localizationKey() const override {
        return std::string(EditBoneHierarchyAction::localizationKey);
    }

    int64_t oldIndex;
    int64_t newIndex;
};

}  // namespace pemlark
