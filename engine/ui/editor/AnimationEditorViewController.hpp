#pragma once
// The screen of one open project: the canvas over the whole screen, the undo history with its
// edit context and the stack of entered clips, the breadcrumbs of that stack, the 30-second
// autosave and the animation editor of the clip shown, made anew for every clip entered. Made by
// the start screen, which opens the project first and presents this screen over itself;
// goToProjects() refreshes the project's thumbnail, then saves, disposes and asks the delegate
// to dismiss the screen, once. AnimationEditorViewController.cpp: the screen, entering clips and
// the history delegate; +Project: the project toolbar group, the actions popover and the
// screens it opens. Main thread only.
#include "engine/core/KeyboardShortcut.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/storage/ProjectEditorServices.hpp"
#include "engine/toolkit/views/BreadCrumbsView.hpp"
#include "engine/ui/library/LibraryViewController.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace pemlark {

class ActionsPopover;
class AnimationEditorViewController;
class Canvas;
class Project;
class ProjectEditContext;
class ScreensEngine;
class ToolbarItemGroup;

namespace ui {
class MetalView;
class Timer;
}

class AnimationEditorViewControllerDelegate {
public:
    virtual ~AnimationEditorViewControllerDelegate() = default;
    virtual void dismiss(AnimationEditorViewController& animationEditor) = 0;
};

class AnimationEditorViewController final : public ui::ViewController,
                                            public HistoryManagerDelegate,
                                            public AnimationEditorDelegate,
                                            public ProjectEditorServices,
                                            public BreadCrumbsViewDelegate,
                                            public LibraryViewControllerDelegate,
                                            public ThemeRefreshing {
public:
    static constexpr double AUTOSAVE_INTERVAL = 30;  // seconds
    // Points: the breadcrumbs' widest.
    static constexpr double BREADCRUMBS_MAX_WIDTH = 200;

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
    [[nodiscard]] const std::shared_ptr<Canvas>& canvas() const { return mCanvas; }
    [[nodiscard]] const std::shared_ptr<BreadCrumbsView>& breadCrumbsView() const { return mBreadCrumbsView; }
    [[nodiscard]] const std::shared_ptr<ui::Timer>& autosaveTimer() const { return mAutosaveTimer; }

    // Refreshes the thumbnail of the project's thumbnail clip, then resets the history, saves,
    // disposes the editor, stashes the clipboard, clears the project's caches and asks the
    // delegate to dismiss the screen. Nothing without a thumbnail clip; a second call, or a
    // later thumbnail update, does nothing.
    void goToProjects();
    [[nodiscard]] bool isClosing() const { return mClosing; }
    [[nodiscard]] bool isClosed() const { return mClosed; }
    // One autosave tick: saves the open clip's changes while the application is active.
    void autosaveTick();

    // The project's commands (AnimationEditorViewController+Project.cpp). The export's, the
    // settings' and the library's requests are also counted.
    [[nodiscard]] std::shared_ptr<ToolbarItemGroup> makeProjectToolbarGroup();
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeActionsPopover(bool includeNavigation);
    [[nodiscard]] bool isCompact() const;
    // Opens the export screen over this one: one selected clip is exported, else the open clip.
    void export_(const std::vector<LibraryResourceHandle>& selectedResources, const std::vector<GUID>& folders);
    // Presents the settings sheet over this screen, on the one group of that title when given.
    void openSettings(const std::optional<std::string>& focusOnGroupWithTitle) override;
    void openExportDialog() override;
    void openLibrary() override;
    [[nodiscard]] std::shared_ptr<ProjectEditorServices> projectEditorServices() override;
    void showHelp();
    [[nodiscard]] int64_t settingsRequests() const { return mSettingsRequests; }
    [[nodiscard]] int64_t exportRequests() const { return mExportRequests; }
    [[nodiscard]] int64_t libraryRequests() const { return mLibraryRequests; }

    // The project's library, as its client: the open editor's clips, editable.
    std::optional<std::string> getTitle(LibraryViewController& library) override;
    std::shared_ptr<AnimationEditor> getEditor(LibraryViewController& library) override;
    std::shared_ptr<ui::ViewController> getViewController() override;
    bool allowsEditing(LibraryViewController& library) override;
    std::optional<int64_t> getResourceTypeForSelection(LibraryViewController& library) override;
    // The export screen of the selection.
    void exportItems(LibraryViewController& library, const std::vector<LibraryResourceHandle>& resources,
                     const std::vector<GUID>& folders) override;
    void didSelect(LibraryViewController& library, const LibraryResourceHandle& resource) override;
    void libraryDidDisappear(LibraryViewController& library) override;
    // The clip the last export request preselected.
    [[nodiscard]] const std::optional<GUID>& lastExportClip() const { return mLastExportClip; }

    // The Escape command: closes the editor view's popover or sheet.
    [[nodiscard]] std::vector<ui::KeyCommand> keyCommands() override;
    void keyboardBack();

    // HistoryManagerDelegate
    UndoDisposeContext createDisposeContext() override;
    ProjectEditState getCurrentEditState() override;
    std::shared_ptr<Canvas> getCurrentCanvas() override;
    void switchToClipBeforeUndoRedo(const GUID& clipId) override;
    void setEditStateAfterUndoRedo(const ProjectEditState& state) override;
    // Restores the edit state recorded with an edit group into the editor's clip: frame and
    // selection, never the onion skin or the per-clip states; nothing for another clip.
    static void setEditStateAfterUndoRedo(AnimationEditor& editor, const ProjectEditState& state);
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
    // The card sits on the editor screen until either of its buttons hides it.
    void hideBackupReminder() override;
    [[nodiscard]] std::shared_ptr<ui::View> backupReminderCard() const { return mBackupReminderCard; }
    [[nodiscard]] bool isEditorActive() const override { return mEditorActive; }
    void setEditorActive(bool active) override;
    void saveUnsavedChanges() override;
    void setSavingEnabled(bool enabled) override;
    void resetHistory() override;
    // Not tracked yet: none, as without a history.
    [[nodiscard]] std::optional<std::unordered_set<GUID>> pixelLayersDeletedByHistory() const override {
        return std::nullopt;
    }

    // AnimationEditorDelegate: enters the clip (see the edit stack of ProjectEditContext).
    void edit(const AnimationClipHandle& clip, bool pushOnStack, std::optional<int64_t> newFrame,
              const Transform& newWorldToCanvas, const std::optional<EditStackParentContext>& parentContext) override;

    // ThemeRefreshing: the canvas's clear colour of the theme in force.
    void refreshTheme() override;

    // BreadCrumbsViewDelegate
    [[nodiscard]] double getMaxWidth(BreadCrumbsView& view) override;
    [[nodiscard]] std::string getPreviousName(BreadCrumbsView& view) override;
    [[nodiscard]] std::string getCurrentName(BreadCrumbsView& view) override;
    // Back one clip: the clip beneath the top of the stack, at the frame and canvas it had.
    void didSelectPreviousName(BreadCrumbsView& view) override;
    void didSelectCurrentName(BreadCrumbsView& view) override { (void)view; }

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    // The thumbnail refreshed (or the refresh ended): everything after it, once.
    void finishClosing();
    void disposeEditor();
    [[nodiscard]] std::shared_ptr<AnimationEditorViewController> self();
    // Once the screen is in its window: what the reads of the project and of the open clip found
    // damaged, in one alert, each told once.
    void reportDamageFoundOnLoad();

    std::shared_ptr<Project> mProject;
    std::shared_ptr<ScreensEngine> mEngine;
    std::optional<graphics::Rect> mInitialEditorFrame;
    std::shared_ptr<ui::MetalView> mCanvasView;
    std::shared_ptr<Canvas> mCanvas;
    std::shared_ptr<HistoryManager> mHistory;
    std::shared_ptr<ProjectEditContext> mEditContext;
    std::shared_ptr<AnimationEditor> mEditor;
    std::shared_ptr<BreadCrumbsView> mBreadCrumbsView;
    std::shared_ptr<ui::Timer> mAutosaveTimer;
    // Editors left stay until the screen goes: an undo that switched clips still runs in theirs.
    std::vector<std::shared_ptr<AnimationEditor>> mLeft;
    std::shared_ptr<ScreenPresenter> mPresenter;
    bool mBackupReminderShown = false;
    std::shared_ptr<ui::View> mBackupReminderCard;
    bool mEditorActive = true;
    bool mClosing = false;
    bool mClosed = false;
    bool mProjectDamageReported = false;
    std::unordered_set<GUID> mClipDamageReported;
    int64_t mSettingsRequests = 0;
    int64_t mExportRequests = 0;
    int64_t mLibraryRequests = 0;
    std::optional<GUID> mLastExportClip;
};

}  // namespace pemlark
