/*
 * Answers questions about the editor screen and carries out requests on it for callers that need
 * not hold the screen. Methods that use the screen lock a weak pointer first: with it gone,
 * queries return false and requests have no effect on it. Two flags are kept here and change even
 * without a screen, namely whether the backup reminder counts as shown and whether the editor is
 * active.
 */
#include "engine/ui/editor/EditorScreenServices.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/toolkit/alerts/ViewControllerPresenter.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
#include "engine/ui/library/BackupReminderView.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/Window.hpp"

#include <utility>

namespace pemlark {

EditorScreenServices::EditorScreenServices(std::weak_ptr<AnimationEditorViewController> screen)
    : mScreen(std::move(screen)) {}

EditorScreenServices::~EditorScreenServices() = default;

// The presenter is made on first use and then reused. It also receives only a weak pointer, so
// keeping it here does not keep the screen alive.
ScreenPresenter& EditorScreenServices::editorScreen() {
    if (!mPresenter) mPresenter = std::make_shared<ViewControllerPresenter>(std::weak_ptr<ui::ViewController>(mScreen));
    return *mPresenter;
}

// True only if the controller the screen presents is an alert; the cast gives null for any other
// controller, and for none.
bool EditorScreenServices::isPresentingAlert() const {
    const auto screen = mScreen.lock();
    return screen && std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController()) != nullptr;
}

bool EditorScreenServices::isTouchingScreen() const {
    // The canvas view fills the screen's view: they share their window.
    const auto screen = mScreen.lock();
    // The canvas is tested before the view is used, so a screen without one reports no touches.
    const std::shared_ptr<ui::Window> window = screen && screen->canvas() ? screen->viewIfLoaded()->window() : nullptr;
    return window && !window->activeTouches().empty();
}

bool EditorScreenServices::isPlaying() const {
    const auto screen = mScreen.lock();
    // The qualified name is needed: inside this class a plain isPlaying would find the member, not
    // the free function that takes the editor.
    return screen && screen->editor() && pemlark::isPlaying(*screen->editor());
}

void EditorScreenServices::showBackupReminder(std::function<void()> onConfirm, std::function<void()> onSkip) {
    // The card over the editor screen; without one it counts as shown until hidden.
    mBackupReminderShown = true;
    const auto screen = mScreen.lock();
    const std::shared_ptr<AnimationEditor> editor = screen ? screen->editor() : nullptr;
    if (!editor || !editor->editor()) return;
    if (const std::shared_ptr<EditorScreen>& shown = editor->editor()->viewController()) {
        auto card = makeBackupReminderView(std::move(onConfirm), std::move(onSkip));
        shown->showBackupReminder(card);
        // The card is remembered only if the screen really took it, which the comparison with the
        // screen's own weak pointer checks. Hiding later removes just that card.
        mBackupReminderCard = shown->backupReminderView.lock() == card ? card : nullptr;
    }
}

void EditorScreenServices::hideBackupReminder() {
    mBackupReminderShown = false;
    // The member is emptied before the card is removed, so a second call finds nothing to remove.
    if (const auto card = std::exchange(mBackupReminderCard, nullptr)) card->removeFromSuperview();
}

// Only changes are passed on: after true, a second true returns at once. The flag is stored before
// the screen is looked up, so it is updated even with no editor.
void EditorScreenServices::setEditorActive(bool active) {
    if (active == mEditorActive) return;
    mEditorActive = active;
    const auto screen = mScreen.lock();
    if (screen && screen->editor()) screen->editor()->setEditorActive(active);
}

void EditorScreenServices::saveUnsavedChanges() {
    const auto screen = mScreen.lock();
    if (screen && screen->editor()) screen->editor()->saveUnsavedChanges();
}

// Two levels must exist, the animation editor and the tool editor inside it, because the latter is
// passed by reference.
void EditorScreenServices::flushHeldEdits() {
    const auto screen = mScreen.lock();
    if (screen && screen->editor() && screen->editor()->editor()) flushWithoutLeavingTools(*screen->editor()->editor());
}

// Drawing comes first and the wait second, so the wait also covers resource saves queued by the
// drawing. Without an engine or resource manager it draws and returns without waiting.
void EditorScreenServices::drawPictureAfterSave() {
    const auto screen = mScreen.lock();
    if (!screen) return;
    screen->drawPictureAfterSave();
    if (const auto& engine = screen->engine(); engine && engine->resourceManager())
        engine->resourceManager()->waitForAllResourceSaveTasks();
}

// The value goes straight to the edit context and is not stored here, so without a context the
// call has no effect.
void EditorScreenServices::setSavingEnabled(bool enabled) {
    const auto screen = mScreen.lock();
    if (screen && screen->editContext()) screen->editContext()->savingEnabled = enabled;
}

void EditorScreenServices::resetHistory() {
    const auto screen = mScreen.lock();
    if (screen && screen->editContext() && screen->editContext()->history) screen->editContext()->history->reset();
}

}  // namespace pemlark
