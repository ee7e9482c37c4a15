#pragma once
// The editor screen's services to the project manager and the settings (backups, the backup
// reminder card, the storage clean-up and the repair passes): the screen's presenter and
// touches, the shown editor's playback, activity and saving, the edit context's saving switch
// and the history. Made by its screen once the view loads and owned by it; the others hold it
// weakly, or strongly for one task, so it keeps the screen weakly: a screen gone answers as
// an idle one with no editor. Main thread only.
#include "engine/storage/ProjectEditorServices.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

namespace pemlark {

class AnimationEditorViewController;

namespace ui {
class View;
}

class EditorScreenServices final : public ProjectEditorServices {
public:
    explicit EditorScreenServices(std::weak_ptr<AnimationEditorViewController> screen);
    ~EditorScreenServices() override;

    ScreenPresenter& editorScreen() override;
    [[nodiscard]] bool isPresentingAlert() const override;
    [[nodiscard]] bool isTouchingScreen() const override;
    [[nodiscard]] bool isPlaying() const override;
    [[nodiscard]] bool isShowingBackupReminder() const override { return mBackupReminderShown; }
    void showBackupReminder(std::function<void()> onConfirm, std::function<void()> onSkip) override;
    // The card sits on the editor screen until either of its buttons hides it.
    void hideBackupReminder() override;
    [[nodiscard]] const std::shared_ptr<ui::View>& backupReminderCard() const { return mBackupReminderCard; }
    [[nodiscard]] bool isEditorActive() const override { return mEditorActive; }
    void setEditorActive(bool active) override;
    void saveUnsavedChanges() override;
    void flushHeldEdits() override;
    void drawPictureAfterSave() override;
    void setSavingEnabled(bool enabled) override;
    void resetHistory() override;
    // Not tracked yet: none, as without a history.
    [[nodiscard]] std::optional<std::unordered_set<GUID>> pixelLayersDeletedByHistory() const override {
        return std::nullopt;
    }

private:
    std::weak_ptr<AnimationEditorViewController> mScreen;
    std::shared_ptr<ScreenPresenter> mPresenter;
    bool mBackupReminderShown = false;
    std::shared_ptr<ui::View> mBackupReminderCard;
    bool mEditorActive = true;
};

}  // namespace pemlark
