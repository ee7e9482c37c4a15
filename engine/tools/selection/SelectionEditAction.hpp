#pragma once
// The undo record of a change of the editor's selection: the selection before and after (none:
// there was none). Every record of the type merges into the first of its open group, so the
// records of one step run from its first old value to its last new value. Undone and redone
// through the callbacks the selection tool registers for type 8. Owns nothing.
#include "engine/editor/history/UndoableAction.hpp"
#include "engine/editor/toolhost/Selection.hpp"

#include <optional>
#include <string>

namespace pemlark {

class SelectionEditAction final : public UndoableAction, public RedoableAction {
public:
    // The key every record of the type is named by (the type's key); assignable.
    static inline std::string LOCALIZATION_KEY = "action.selection";

    SelectionEditAction(std::optional<Selection> oldSelection, std::optional<Selection> newSelection)
        : oldSelection(std::move(oldSelection)), newSelection(std::move(newSelection)) {}

    [[nodiscard]] int64_t type() const override { return int64_t(EditorActionType::selectionEdit); }
    [[nodiscard]] MergeId mergeId() const override { return MergeId::type(int64_t(EditorActionType::selectionEdit)); }
    [[nodiscard]] std::string localizationKey() const override { return LOCALIZATION_KEY; }
    // Takes the later record's new selection; always succeeds.
    bool merge(UndoableAction& next) override;

    std::optional<Selection> oldSelection;
    std::optional<Selection> newSelection;
};

}  // namespace pemlark
