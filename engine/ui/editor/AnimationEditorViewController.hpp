#pragma once
// The screen of one open project: the canvas over the whole screen, the undo history with its
// edit context and the stack of entered clips, the breadcrumbs of that stack, the autosave and
// the animation editor of the clip shown, made anew for every clip entered. Made by the start
// screen, which opens the project first and presents this screen over itself; goToProjects()
// refreshes the project's thumbnail, waits for the work that holds the project open (an import
// into it, an export's run), then saves, disposes and asks the delegate to dismiss the screen,
// once. A save that fails is told: an alert with the reason and Export as a way out when
// the project stops being saved, the banner at each later failure, and leaving asks first. Its
// roles are parts it owns: the history's client, the breadcrumbs of the edit stack, the services
// to the project manager, the library's client and the project's actions with the screens they
// open. Main thread only.
#include "engine/core/KeyboardShortcut.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/editor/AnimationEditorDelegate.hpp"
#include "engine/editor/ProjectAutosave.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/ui/editor/EditStackBreadCrumbs.hpp"
#include "engine/ui/editor/EditorHistoryClient.hpp"
#include "engine/ui/editor/EditorLibraryClient.hpp"
#include "engine/ui/editor/EditorProjectActions.hpp"
#include "engine/ui/editor/EditorScreenServices.hpp"
#include "engine/ui/library/LibraryClientProvider.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace pemlark {

class AnimationEditorViewController;
class BreadCrumbsView;
class Canvas;
class HistoryManager;
class Project;
class ProjectEditContext;
class ScreensEngine;

namespace ui {
class MetalView;
class Window;
}

// The not-saved alert's reason: one sentence that starts with the cause the system gave (a full
// disk, a read-only folder), without the ids and paths of the error, which its log line keeps.
[[nodiscard]] std::string notSavedReason(const Error& why);

class AnimationEditorViewControllerDelegate {
public:
    virtual ~AnimationEditorViewControllerDelegate() = default;
    virtual void dismiss(AnimationEditorViewController& animationEditor) = 0;
};

class AnimationEditorViewController final : public ui::ViewController,
                                            public AnimationEditorDelegate,
                                            public ThemeRefreshing,
                                            public LibraryClientProvider {
public:
    AnimationEditorViewController();
    ~AnimationEditorViewController() override;

    // Before the view loads: the project (opened by the library), the engine and the frame the
    // editor starts with.
    void inject(std::shared_ptr<Project> project, std::shared_ptr<ScreensEngine> engine,
                std::optional<graphics::Rect> initialEditorFrame);
    void setDelegate(std::weak_ptr<AnimationEditorViewControllerDelegate> delegate) { mDelegate = std::move(delegate); }

    // The open project's screen in the window: the first editor screen along the chain of what
    // the root presents, whatever is presented over it; none on the start screen.
    [[nodiscard]] static std::shared_ptr<AnimationEditorViewController> openIn(const ui::Window& window);

    // The editor of the clip shown; none before the view loaded and after leaving.
    [[nodiscard]] const std::shared_ptr<AnimationEditor>& editor() const { return mEditor; }
    [[nodiscard]] const std::shared_ptr<ProjectEditContext>& editContext() const { return mEditContext; }
    [[nodiscard]] const std::shared_ptr<Project>& project() const { return mProject; }
    [[nodiscard]] const std::shared_ptr<ScreensEngine>& engine() const { return mEngine; }
    [[nodiscard]] const std::shared_ptr<Canvas>& canvas() const { return mCanvas; }
    [[nodiscard]] const std::shared_ptr<BreadCrumbsView>& breadCrumbsView() const { return mBreadCrumbsView; }
    // None before the view loaded.
    [[nodiscard]] const std::unique_ptr<ProjectAutosave>& autosave() const { return mAutosave; }
    [[nodiscard]] std::shared_ptr<AnimationEditorViewController> self();

    // The parts: the project's actions and the screens they open, the services to the project
    // manager (none before the view loaded) and the client of the library it opens.
    [[nodiscard]] EditorProjectActions& projectActions() { return *mProjectActions; }
    [[nodiscard]] const std::shared_ptr<EditorScreenServices>& services() const { return mServices; }
    [[nodiscard]] std::shared_ptr<LibraryViewControllerDelegate> libraryClient() override { return mLibraryClient; }

    // Refreshes the thumbnail of the project's thumbnail clip and waits until nothing holds the
    // project open; then lets go of what covers the screen, resets the history, saves (the
    // picture drawn again when the work waited for changed it), disposes the editor, stashes the
    // clipboard, clears the project's caches and asks the delegate to dismiss the screen. Nothing
    // without a thumbnail clip; a second call, or a later thumbnail update, does nothing.
    void goToProjects();
    [[nodiscard]] bool isClosing() const { return mClosing; }
    [[nodiscard]] bool isClosed() const { return mClosed; }

    // Before the app ends (a quit, the window closed, a signal): what covers the editor goes at
    // once, as the system's dismissal of each screen does (an export screen lets saving on again
    // and stops its run), the active tool ends what it holds and then ends itself (it is back
    // after a failed save, where the user may stay), and the project is saved, then its
    // picture drawn at once where the one in memory is older than what was saved (the projects
    // screen shows it, and no refresh can wait for it now). The save's failure, which the caller
    // tells (nothing is shown here); cancelled when saving is off; success when no editor is left
    // to save (the project was saved as it was left).
    Status saveBeforeLeaving();
    // After a save that succeeded: the project's picture drawn at once where the one in memory is
    // older than the clip it shows, its write queued.
    void drawPictureAfterSave();
    // Why the project's last save failed, while no save has succeeded since.
    [[nodiscard]] const std::optional<Error>& unsavedBecause() const { return mUnsavedBecause; }

    // The Escape command: closes the editor view's popover or sheet.
    [[nodiscard]] std::vector<ui::KeyCommand> keyCommands() override;
    void keyboardBack();

    // AnimationEditorDelegate: enters the clip (see the edit stack of ProjectEditContext); the
    // screens are opened by the project's actions.
    void edit(const AnimationClipHandle& clip, bool pushOnStack, std::optional<int64_t> newFrame,
              const Transform& newWorldToCanvas, const std::optional<EditStackParentContext>& parentContext) override;
    void openSettings(const std::optional<std::string>& focusOnGroupWithTitle) override;
    void openExportDialog() override;
    void openLibrary() override;
    [[nodiscard]] std::shared_ptr<ProjectEditorServices> projectEditorServices() override;
    // The first failure after a success: an alert with its reason and Export; a later one: the
    // editor's banner. Nothing while a leave asks itself.
    void projectSaveDidEnd(const Status& saved) override;
    // The editor's banner says that older steps can no longer be undone, and why; the log has
    // the failed write.
    void historyWasCutShort(const HistoryCut& cut) override;

    // ThemeRefreshing: the canvas's clear colour of the theme in force.
    void refreshTheme() override;

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    // The thumbnail refreshed (or the refresh ended): everything after it, once. A save that
    // fails keeps the screen and asks (Export, Close Anyway, Cancel).
    void finishClosing();
    void askBeforeLeavingUnsaved(const Error& why);
    // What alerts go over: the top of what this screen presents, else the screen.
    [[nodiscard]] ui::ViewController& alertPresenter();
    // Lets go of what this screen and its children present, at once.
    void dismissCoveringScreens();
    void disposeEditor();
    // Once the screen is in its window: what the reads of the project and of the open clip found
    // damaged, in one alert, each told once.
    void reportDamageFoundOnLoad();

    std::weak_ptr<AnimationEditorViewControllerDelegate> mDelegate;
    std::shared_ptr<Project> mProject;
    std::shared_ptr<ScreensEngine> mEngine;
    std::optional<graphics::Rect> mInitialEditorFrame;
    std::shared_ptr<ui::MetalView> mCanvasView;
    std::shared_ptr<Canvas> mCanvas;
    std::shared_ptr<HistoryManager> mHistory;
    std::shared_ptr<ProjectEditContext> mEditContext;
    std::shared_ptr<AnimationEditor> mEditor;
    std::shared_ptr<BreadCrumbsView> mBreadCrumbsView;
    std::unique_ptr<ProjectAutosave> mAutosave;
    // Editors left stay until the screen goes: an undo that switched clips still runs in theirs.
    std::vector<std::shared_ptr<AnimationEditor>> mLeft;
    bool mClosing = false;
    bool mClosed = false;
    bool mProjectDamageReported = false;
    std::optional<Error> mUnsavedBecause;
    // While a caller tells a failed save itself (leaving, quitting).
    bool mSavingQuietly = false;
    // Leaving goes on although the project is not saved.
    bool mLeaveUnsaved = false;
    // The leave waits for the work that holds the project open; once that ended, the project's
    // picture is drawn again after the save.
    bool mLeaveWaits = false;
    bool mRedrawPictureOnLeave = false;
    std::unordered_set<GUID> mClipDamageReported;
    // The parts, made with the screen (the services once the view loads); let go first when the
    // screen goes, so that nothing reaches it through them while it is going.
    std::shared_ptr<EditorHistoryClient> mHistoryClient;
    std::shared_ptr<EditStackBreadCrumbs> mBreadCrumbs;
    std::shared_ptr<EditorScreenServices> mServices;
    std::shared_ptr<EditorLibraryClient> mLibraryClient;
    std::shared_ptr<EditorProjectActions> mProjectActions;
};

}  // namespace pemlark
