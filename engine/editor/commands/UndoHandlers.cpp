// The undo and redo of the command families' records, registered with the editor's history each
// time the editor registers its callbacks.
#include "engine/editor/AnimationEditor+Private.hpp"

#include "engine/editor/commands/Commands+Private.hpp"

namespace pemlark {

void registerCommandHandlers(AnimationEditor& editor) {
    registerDrawingHandlers(editor);
    registerPlacementHandlers(editor);
    registerSymbolHandlers(editor);
    registerClipHandlers(editor);
    registerClearHandlers(editor);
    registerStashHandlers(editor);
}

}  // namespace pemlark
