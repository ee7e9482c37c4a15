// The paste command, which pastes the first kind of clipboard content that
// fits here.
#include "engine/editor/commands/Paste.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"

namespace pemlark {

bool canPaste(const AnimationEditor& editor) {
    return canPasteAnimationLayers(editor) || canPasteDrawings(editor) || canPasteContentLayers(editor) ||
           matchKeyframePasteTracks(editor).has_value();
}

void paste(AnimationEditor& editor) {
    if (canPasteAnimationLayers(editor)) return pasteAnimationLayers(editor, false);
    if (canPasteDrawings(editor)) return pasteDrawings(editor);
    if (canPasteContentLayers(editor)) return pasteContentLayers(editor);
    pasteKeyframes(editor, std::nullopt);  // nothing without matching tracks
}

}  // namespace pemlark
