#pragma once
// The Editor's placeholders replaced by layers. Main thread only.
#include "engine/editor/Forward.hpp"

#include <memory>

namespace pemlark {

// Puts the record's layer in the place of its placeholder and records it; also the redo
// handler. The record it was given.
std::shared_ptr<ReplacePlaceholderAction> replacePlaceholder(Editor& editor,
                                                             const std::shared_ptr<ReplacePlaceholderAction>& action);
// Its undo: the placeholder back in the layer's place.
void undoReplacePlaceholder(Editor& editor, const ReplacePlaceholderAction& action);

}  // namespace pemlark
