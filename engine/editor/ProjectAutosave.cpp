#include "engine/editor/ProjectAutosave.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "platform/ui/core/Timer.hpp"
#include "platform/ui/window/Application.hpp"

#include <utility>

namespace pemlark {
namespace {

void autosaveCurrentEditor(const std::weak_ptr<ProjectEditContext>& weakContext) {
    if (ui::Application::state() != ui::ApplicationState::active) return;
    const std::shared_ptr<ProjectEditContext> context = weakContext.lock();
    if (!context) return;
    if (const std::shared_ptr<AnimationEditor> editor = context->currentEditor.lock()) editor->saveUnsavedChanges();
}

}  // namespace

ProjectAutosave::ProjectAutosave(std::weak_ptr<ProjectEditContext> editContext) : mEditContext(std::move(editContext)) {
    mTimer = ui::Timer::scheduledTimer(INTERVAL, true, [weak = mEditContext](ui::Timer&) { autosaveCurrentEditor(weak); });
}

ProjectAutosave::~ProjectAutosave() {
    if (mTimer) mTimer->invalidate();
}

void ProjectAutosave::tick() { autosaveCurrentEditor(mEditContext); }

}  // namespace pemlark
