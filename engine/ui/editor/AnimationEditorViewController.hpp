#pragma once
// The editor screen of an open project: a canvas over the whole screen, the undo history with
// its edit context, and the animation editor of the clip shown. Made by the projects start screen,
// which opens the project first and presents this screen over itself; goToProjects() saves,
// closes the project and asks the delegate to dismiss the screen. Its toolbars and panels build on
// it. Main thread only.
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/storage/ProjectEditorServices.hpp"
#include "platform/ui/ViewController.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

class AnimationEditorViewController;
class Canvas;
class Project;
class ProjectEditContext;
class ScreensEngine;

namespace ui {
class MetalView;
}

class AnimationEditorViewControllerDelegate {
public:
    virtual ~AnimationEditorViewControllerDelegate() = default;
    virtual void dismiss(AnimationEditorViewController& animationEditor) = 0;
};

class AnimationEditorViewController final : public ui::ViewController,
                                            public HistoryManagerDelegate,
                                            public AnimationEditorDelegate,
                                            public ProjectEditorServices {
public:
    AnimationEditorViewController();
    ~AnimationEditorViewController() override;

    // Before the view loads: the project (opened by the library), the engine and the frame the
    // editor starts with.
    void inject(std::shared_ptr<Project> project, std::shared_ptr<ScreensEngine> engine,
                std::optional<graphics::Rect> initialEditorFrame);
    std::weak_ptr<AnimationEditorViewControllerDelegate> delegate;

    // The editor of the clip shown; none before the view loaded and after leaving.
    [[nodiscard]] const std::shared_ptr<AnimationEditor>& editor() const { return mEditor; }
    [[nodiscard]] const std::shared_ptr<ProjectEditContext>& editContext() const { return mEditContext; }
    [[nodiscard]] const std::shared_ptr<Project>& project() const { return mProject; }

    // Saves, leaves the clip, closes the project and asks the delegate to dismiss the screen.
    void goToProjects();
    // The settings and export screens are not built yet: these record the request only.
    void openSettings(const std::optional<std::string>& focusOnGroupWithTitle) override;
    void export_(const std::vector<GUID>& selectedResources, const std::vector<GUID>& folders);
    [[nodiscard]] int64_t settingsRequests() const { return mSettingsRequests; }
    [[nodiscard]] int64_t exportRequests() const { return mExportRequests; }

    // HistoryManagerDelegate
    UndoDisposeContext createDisposeContext() override;
    ProjectEditState getCurrentEditState() override;
    std::shared_ptr<Canvas> getCurrentCanvas() override;
    void switchToClipBeforeUndoRedo(const GUID& clipId) override;
    void setEditStateAfterUndoRedo(const ProjectEditState& state) override;
    void didAddUndoableAction() override;
    void didUndoCurrentEdits() override;
    void didEndContinuousEdits() override;

    // ProjectEditorServices
    ScreenPresenter& editorScreen() override;
    [[nodiscard]] bool isPresentingAlert() const override;
    [[nodiscard]] bool isTouchingScreen() const override;
    [[nodiscard]] bool isPlaying() const override;
    [[nodiscard]] bool isShowingBackupReminder() const override { return mBackupReminderShown; }
    void showBackupReminder(std::function<void()> onConfirm, std::function<void()> onSkip) override;
    void hideBackupReminder() override { mBackupReminderShown = false; }
    [[nodiscard]] bool isEditorActive() const override { return mEditorActive; }
    void setEditorActive(bool active) override;
    void saveUnsavedChanges() override;
    void setSavingEnabled(bool enabled) override;
    void resetHistory() override;
    // Not tracked yet: none, as without a history.
    [[nodiscard]] std::optional<std::unordered_set<GUID>> pixelLayersDeletedByHistory() const override {
        return std::nullopt;
    }

    // AnimationEditorDelegate
    void edit(const AnimationClipHandle& clip, bool pushOnStack, std::optional<int64_t> newFrame,
              const Transform& newWorldToCanvas, const std::optional<EditStackParentContext>& parentContext) override;

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLoad() override;

private:
    // Opens the clip (none: the edit state's selected clip), leaving the one shown.
    void open(std::optional<AnimationClipHandle> clip);
    void leave();

    std::shared_ptr<Project> mProject;
    std::shared_ptr<ScreensEngine> mEngine;
    std::optional<graphics::Rect> mInitialEditorFrame;
    std::shared_ptr<ui::MetalView> mCanvasView;
    std::shared_ptr<Canvas> mCanvas;
    std::shared_ptr<HistoryManager> mHistory;
    std::shared_ptr<ProjectEditContext> mEditContext;
    std::shared_ptr<AnimationEditor> mEditor;
    // Editors left stay until the screen goes: an undo that switched clips still runs in theirs.
    std::vector<std::shared_ptr<AnimationEditor>> mLeft;
    std::shared_ptr<ScreenPresenter> mPresenter;
    bool mBackupReminderShown = false;
    bool mEditorActive = true;
    int64_t mSettingsRequests = 0;
    int64_t mExportRequests = 0;
};

}  // namespace pemlark
