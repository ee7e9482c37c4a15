#pragma once
// The undo record of the canvas text's caret or selection around one edit of its text: the
// selection the edit started from and the one to give back on redo. Recorded after the text's
// own change in the same step, so that an undo puts the caret back where the edit found it, as
// a text field does, and a redo where the undo found it. Undone and redone through the callbacks
// the text tool registers for its type. Owns nothing.
#include "engine/editor/history/UndoableAction.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/layers/text/TextEditingContext.hpp"

#include <cstdint>
#include <string>
#include <utility>

namespace pemlark {

class TextSelectionEditAction final : public UndoableAction, public RedoableAction {
public:
    TextSelectionEditAction(GUID layerId, IndexRange before, IndexRange after)
        : layerId(std::move(layerId)), before(before), after(after) {}

    [[nodiscard]] int64_t type() const override { return int64_t(EditorActionType::textSelectionEdit); }
    [[nodiscard]] std::string localizationKey() const override { return "action.layer_text"; }

    GUID layerId;
    IndexRange before;
    IndexRange after;
};

}  // namespace pemlark
