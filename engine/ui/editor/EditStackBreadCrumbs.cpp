/*
 * Answers the breadcrumbs view from the screen's state at the time of each call, keeping no state
 * of its own beyond the screen reference. The previous name and the step back read the same
 * editingClips stack, and both fall back to the project's first scene when it holds fewer than two
 * items, so the name shown and the clip opened agree. Stepping back shortens that stack before it
 * hands the clip to the screen's edit.
 */
#include "engine/ui/editor/EditStackBreadCrumbs.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"

#include <optional>
#include <vector>

namespace pemlark {

double EditStackBreadCrumbs::getMaxWidth(BreadCrumbsView&) { return MAX_WIDTH; }

std::string EditStackBreadCrumbs::getCurrentName(BreadCrumbsView&) {
    const std::shared_ptr<AnimationEditor>& editor = mScreen.editor();
    return editor ? editor->currentClip()->name() : std::string();
}

std::string EditStackBreadCrumbs::getPreviousName(BreadCrumbsView&) {
    const std::shared_ptr<ProjectEditContext>& editContext = mScreen.editContext();
    const std::shared_ptr<Project>& project = mScreen.project();
    const std::shared_ptr<ScreensEngine>& engine = mScreen.engine();
    if (!editContext || !project || !engine) return {};
    const std::vector<EditStackItem>& stack = editContext->editingClips;
    std::optional<AnimationClipHandle> handle;
    // With [A, B, C] the size is 3, so index 1 gives B. The size check also keeps the unsigned
    // subtraction from wrapping around.
    if (stack.size() >= 2)
        handle = stack[stack.size() - 2].clipHandle;
    else if (!project->scenes().empty())
        handle = project->scenes().front();
    if (!handle) return {};
    const std::shared_ptr<AnimationClip> clip = engine->animationClips()->get(*handle, project->id(), nullptr);
    return clip ? clip->name() : std::string();
}

void EditStackBreadCrumbs::didSelectPreviousName(BreadCrumbsView&) {
    const std::shared_ptr<ProjectEditContext>& editContext = mScreen.editContext();
    const std::shared_ptr<Project>& project = mScreen.project();
    if (!editContext || !project) return;
    std::vector<EditStackItem>& stack = editContext->editingClips;
    if (stack.size() < 2) {
        if (project->scenes().empty()) return;
        mScreen.edit(project->scenes().front(), false, std::nullopt, Transform::identity, std::nullopt);
        return;
    }
    // Both items are copied, because a reference from back() would dangle after pop_back. With [A,
    // B, C] the stack is down to [A] when edit is called: B opens with the frame and canvas
    // transform stored in C, but with B's own parent context.
    const EditStackItem top = stack.back();
    stack.pop_back();
    const EditStackItem below = stack.back();
    stack.pop_back();
    mScreen.edit(below.clipHandle, true, top.lastOpenedFrame, top.lastWorldToCanvas, below.parentContext);
}

}  // namespace pemlark
