/*
 * Timer ticks and direct calls share one function that takes the edit context and the waiting flag
 * weakly, so a pending callback keeps neither alive. The flag does two jobs: its value says that a
 * save is already queued behind the holds, and its expiry tells a late callback that the autosave
 * is gone.
 */
#include "engine/editor/ProjectAutosave.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/storage/ProjectHolds.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/Timer.hpp"
#include "platform/ui/window/Application.hpp"

#include <utility>

namespace pemlark {
namespace {

void autosaveCurrentEditor(const std::weak_ptr<ProjectEditContext>& weakContext,
                           const std::weak_ptr<bool>& weakWaiting) {
    const std::shared_ptr<bool> waiting = weakWaiting.lock();
    if (!waiting || ui::Application::state() != ui::ApplicationState::active) return;
    const std::shared_ptr<ProjectEditContext> context = weakContext.lock();
    if (!context) return;
    if (context->holds->isHeld()) {
        // The flag goes up before the callback is registered, so ticks during a long hold add no
        // second one.
        if (std::exchange(*waiting, true)) return;
        // After what the last release lets run (the work's outcome told, its clip filed).
        context->holds->whenReleased([weakContext, weakWaiting] {
            dispatch::Queue::main().async([weakContext, weakWaiting] {
                // Cleared before the retry, so that a hold taken in the meantime can queue the
                // save again.
                if (const std::shared_ptr<bool> stillWaiting = weakWaiting.lock()) *stillWaiting = false;
                autosaveCurrentEditor(weakContext, weakWaiting);
            });
        });
        return;
    }
    if (const std::shared_ptr<AnimationEditor> editor = context->currentEditor.lock()) editor->saveUnsavedChanges();
}

}  // namespace

ProjectAutosave::ProjectAutosave(std::weak_ptr<ProjectEditContext> editContext) : mEditContext(std::move(editContext)) {
    // Assigned in the body because mWaiting is declared after mTimer and would not exist yet in
    // the initializer list.
    mTimer = ui::Timer::scheduledTimer(
        INTERVAL, true, [weak = mEditContext, waiting = std::weak_ptr<bool>(mWaiting)](ui::Timer&) {
            autosaveCurrentEditor(weak, waiting);
        });
}

ProjectAutosave::~ProjectAutosave() {
    if (mTimer) mTimer->invalidate();
}

void ProjectAutosave::tick() { autosaveCurrentEditor(mEditContext, mWaiting); }

}  // namespace pemlark
