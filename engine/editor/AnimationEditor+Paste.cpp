// AnimationEditor: the paste command, which pastes the first kind of clipboard content that
// fits here.
#include "engine/editor/AnimationEditor.hpp"

namespace pemlark {

bool AnimationEditor::canPaste() const {
    return canPasteAnimationLayers() || canPasteDrawings() || canPasteContentLayers() ||
           matchKeyframePasteTracks().has_value();
}

void AnimationEditor::paste() {
    if (canPasteAnimationLayers()) return pasteAnimationLayers(false);
    if (canPasteDrawings()) return pasteDrawings();
    if (canPasteContentLayers()) return pasteContentLayers();
    pasteKeyframes(std::nullopt);  // nothing without matching tracks
}

}  // namespace pemlark
