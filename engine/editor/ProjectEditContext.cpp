/*
 * Reaches the current editor and the project's holds through links that may be empty, and cuts the
 * stack of entered clips back to a clip that is entered again instead of adding a second item for
 * it.
 */
#include "engine/editor/ProjectEditContext.hpp"

#include "engine/editor/AnimationEditor.hpp"

#include <algorithm>

namespace pemlark {

void ProjectEditContext::setCurrentEditorActive(bool active) {
    if (const std::shared_ptr<AnimationEditor> editor = currentEditor.lock()) editor->setEditorActive(active);
}

void enterClip(std::vector<EditStackItem>& editingClips, EditStackItem item, bool pushOnStack) {
    if (!pushOnStack) {
        editingClips.assign(1, std::move(item));
        return;
    }
    // With A, B, C on the stack, entering B replaces its item and drops C, leaving A, B with B
    // last.
    const auto existing = std::find_if(editingClips.begin(), editingClips.end(), [&](const EditStackItem& e) {
        return e.clipHandle.id == item.clipHandle.id;
    });
    if (existing == editingClips.end()) {
        editingClips.push_back(std::move(item));
        return;
    }
    *existing = std::move(item);
    editingClips.erase(existing + 1, editingClips.end());
}

std::shared_ptr<ProjectHolds::Hold> holdProjectOpen(const AnimationEditor* editor, std::function<void()> stop) {
    const std::shared_ptr<ProjectEditContext> context = editor ? editor->editContext() : nullptr;
    return context ? context->holds->take(std::move(stop)) : nullptr;
}

}  // namespace pemlark
