/*
 * Runs the start screen: it hosts a library as a child, turns a chosen project into a presented
 * editor, and handles projects that cannot be read. A choice passes through didSelect to either
 * showCorruptionMenu or openProject, and openProject ends in presentEditor, directly or after a
 * background load of a large clip. Once the editor is up the hosted library is dropped, and
 * viewWillAppear builds a new one, so mLibraryController can be null between the two. Callbacks
 * that run later hold this screen weakly and check it again before touching it.
 */
#include "engine/ui/projects/ProjectsViewController.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/core/Threads.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/storage/ProjectBackups.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/toolkit/AppUtilities.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "engine/toolkit/alerts/ViewControllerPresenter.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Color.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/Window.hpp"

namespace pemlark {
namespace {

// Holds the screen weakly, so current() gives null once the screen is gone and does not keep it
// alive.
std::weak_ptr<ProjectsViewController>& currentScreen() {
    static std::weak_ptr<ProjectsViewController> screen;
    return screen;
}

}  // namespace

ProjectsViewController::ProjectsViewController() = default;
ProjectsViewController::~ProjectsViewController() = default;

void ProjectsViewController::inject(std::shared_ptr<ScreensEngine> engine) { mEngine = std::move(engine); }

std::shared_ptr<ProjectsViewController> ProjectsViewController::current() { return currentScreen().lock(); }

void ProjectsViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Set before the engine check, so current() finds this screen even without an engine.
    // shared_from_this needs the screen to be owned by a shared_ptr by now.
    currentScreen() = std::static_pointer_cast<ProjectsViewController>(shared_from_this());
    view()->setAccessibilityIdentifier("projects");
    // Without an engine the view stays empty: viewWillAppear and didSelect stop at the same check.
    if (!mEngine) return;
    mEngine->loadSharedLibrary();
    view()->setBackgroundColor(ui::Color::named("Background 2"));
    mEngine->projectManager()->library().loadProjects();
}

void ProjectsViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (const std::shared_ptr<ui::Window> window = getWindow())
        window->setOverrideUserInterfaceStyle(uiStyle(currentTheme()));
    if (!mEngine) return;
    // Built here and not in viewDidLoad because presentEditor drops the library once the editor is
    // up; the view loads once, but the screen appears again when the editor goes.
    if (!mLibraryController) {
        auto library = std::make_shared<LibraryViewController>();
        library->inject(nullptr, mEngine, std::nullopt, std::nullopt, std::nullopt, false,
                        graphics::Rect{{0, 0}, view()->bounds().size},
                        std::static_pointer_cast<ProjectsViewController>(shared_from_this()));
        addChild(library);
        view()->addSubview(library->view());
        library->didMoveToParent(this);
        mLibraryController = library;
        // Ties the child's edges to the parent's, so it has to follow addSubview, when both are in
        // one view tree.
        ui::fill(view(), library->view());
    }
    mEngine->projectManager()->backups().deleteBackupFoldersOfDeletedProjects();
}

// Does nothing while no library is hosted; the next appearance creates a new one instead.
void ProjectsViewController::reloadLibrary() {
    if (mLibraryController) mLibraryController->reload();
}

void ProjectsViewController::configureNewProject() {
    if (mLibraryController) mLibraryController->newItems().configureNewProject();
}

std::optional<std::string> ProjectsViewController::getTitle(LibraryViewController&) { return localized("projects"); }
// No clip is being edited on this screen, so the library gets no editor.
std::shared_ptr<AnimationEditor> ProjectsViewController::getEditor(LibraryViewController&) { return nullptr; }
std::shared_ptr<ui::ViewController> ProjectsViewController::getViewController() {
    return std::static_pointer_cast<ui::ViewController>(shared_from_this());
}
bool ProjectsViewController::allowsEditing(LibraryViewController&) { return true; }
std::optional<int64_t> ProjectsViewController::getResourceTypeForSelection(LibraryViewController&) {
    return LibraryItemType::project;
}
void ProjectsViewController::exportItems(LibraryViewController&, const std::vector<LibraryResourceHandle>&,
                                         const std::vector<GUID>&) {}
void ProjectsViewController::libraryDidDisappear(LibraryViewController&) {}

// Selected resources other than projects are ignored here.
void ProjectsViewController::didSelect(LibraryViewController&, const LibraryResourceHandle& resource) {
    if (resource.isProject()) didSelect(resource.id);
}

void ProjectsViewController::didSelect(const GUID& projectId) {
    if (!mEngine) return;
    const std::shared_ptr<ProjectManager>& library = mEngine->projectManager();
    // Damage is checked first, so an id that is also in the project list still gets the menu and
    // is not opened.
    if (library->library().corruptedProjects.value().contains(projectId)) {
        showCorruptionMenu(projectId);
        return;
    }
    // A copy of the collection, not a reference: openProject receives a reference to the pointer
    // inside it, which stays valid even if the library's own list changes during the call.
    const ProjectLibrary::ProjectsCollection projects = library->library().projects.value();
    if (const auto found = projects.projectsById.find(projectId); found != projects.projectsById.end())
        openProject(found->second);
}

void ProjectsViewController::openProject(const std::shared_ptr<Project>& project) {
    if (!mEngine || !project) return;
    auto editor = std::make_shared<AnimationEditorViewController>();
    editor->inject(project, mEngine, graphics::Rect{{0, 0}, view()->bounds().size});
    editor->modalPresentationStyle = ui::ModalPresentationStyle::fullScreen;
    editor->setDelegate(std::static_pointer_cast<ProjectsViewController>(shared_from_this()));
    mEngine->projectManager()->library().openProject(project, mEngine->projectLibraryServices());

    // The clip to preload is the selected one, or else the first scene. A project with neither has
    // nothing to preload, so its editor is presented at once.
    std::optional<GUID> clip = project->editState().selectedClip;
    if (!clip && !project->scenes().empty()) clip = project->scenes().front().id;
    // An id that cannot be a file name counts as a missing file.
    const bool large = clip && FileIO::fileNameForId(clip->text()) &&
                       FileIO::getFileSize(ProjectPaths::pathForAnimation(*clip, project->id())) >
                           static_cast<int64_t>(LARGE_CLIP_FILE_SIZE);
    // The limit itself still counts as small: a size of 250'000 is presented directly, 250'001
    // goes behind the progress screen.
    if (!large) {
        presentEditor(editor, nullptr);
        return;
    }

    // The clip is loaded into the clip cache behind a progress screen first; the editor shows
    // whether the load worked or not.
    auto progress = std::make_shared<Progress>();
    auto screen = ProgressViewController::create(localized("progress.open_project"), progress, {});
    // presentEditor takes this screen down itself after the editor is up; closing on its own at
    // the end of the load would uncover the list in between.
    screen->autoDismiss = false;
    addChild(screen);
    // Starts transparent, so that the animation below can fade it in over the library.
    screen->view()->setAlpha(0);
    view()->addSubview(screen->view());
    screen->didMoveToParent(this);
    ui::fill(view(), screen->view());
    const std::weak_ptr<ProjectsViewController> weak =
        std::static_pointer_cast<ProjectsViewController>(shared_from_this());
    // The load holds the editor, and with it the engine: the library is held until the editor is
    // presented. The load runs on to its end.
    std::shared_ptr<ProjectHolds::Hold> hold = mEngine->projectManager()->library().holds->take();
    // The load starts from the animation's completion, so the fade is not competing with it. The
    // end position is ignored: an animation cut short starts the load too.
    ui::Animator::runningAnimator(0.1, 0, ui::AnimationCurve::easeInOut, [view = screen->view()] { view->setAlpha(1); },
                                  [weak, editor, screen, progress, clipId = *clip, project, hold](ui::AnimatingPosition) {
        const auto self = weak.lock();
        // No load will follow in this case, so the hold has to be given back here.
        if (!self) return hold->release();
        const std::shared_ptr<AnimationClipManager> clips = self->mEngine->animationClips();
        // The worker gets its own pointers to the clips and the project and does not touch this
        // screen, which is locked again only on the main queue. The loaded clip is discarded,
        // since the aim is to have it in the cache.
        Threads::async(Threads::export_(), [weak, editor, screen, progress, clipId, project, clips, hold] {
            (void)clips->get(AnimationClipHandle{clipId}, project->id(), progress.get());
            // Presentation has to happen on the main queue. The hold is released whether or not
            // this screen still exists, or the library would stay held.
            dispatch::Queue::main().async([weak, editor, screen, hold] {
                if (const auto self = weak.lock()) self->presentEditor(editor, screen);
                hold->release();
            });
        });
                                  });
}

void ProjectsViewController::presentEditor(const std::shared_ptr<AnimationEditorViewController>& editor,
                                           const std::shared_ptr<ui::ViewController>& progressScreen) {
    const std::weak_ptr<ProjectsViewController> weak =
        std::static_pointer_cast<ProjectsViewController>(shared_from_this());
    // The editor covers the window: it never goes over what this screen shows meanwhile (a
    // hand-off's progress screen, an alert), but after it; a passing notice makes room.
    if (const std::shared_ptr<ui::ViewController> shown = presentedViewController();
        shown && (shown->isBeingDismissed() || !shown->givesWayToPresentations())) {
        // Acts on false, which comes when a dismissal has ended; true means that it is still under
        // way.
        mEditorWait = shown->observeIsBeingDismissed([weak, editor, progressScreen](const bool& dismissing) {
            if (dismissing) return;
            // Outside the observer's call, after what the dismissal ended with (an alert of an
            // import's outcome) has come up.
            dispatch::Queue::main().async([weak, editor, progressScreen] {
                const auto self = weak.lock();
                if (!self) return;
                // The finished wait is cleared before the retry, because the retry looks at what
                // is presented now and may store a new wait here, for example for an alert that
                // came up in the meantime.
                self->mEditorWait = {};
                self->presentEditor(editor, progressScreen);
            });
        });
        return;
    }
    // Runs as the completion of the presentation, so the list or the progress screen stays visible
    // beneath the editor until it covers them.
    const auto removeAfterPresentation = [weak, progressScreen] {
        if (const auto self = weak.lock(); self && self->mLibraryController) {
            // Moved out of the member first: libraryViewController() reports none from here on,
            // while the local pointer keeps the library alive through its removal.
            const std::shared_ptr<LibraryViewController> library = std::move(self->mLibraryController);
            library->willMoveToParent(nullptr);
            library->view()->removeFromSuperview();
            library->removeFromParent();
        }
        // Null when the clip was small and no progress screen was made.
        if (progressScreen) {
            progressScreen->willMoveToParent(nullptr);
            progressScreen->removeFromParent();
            progressScreen->view()->removeFromSuperview();
        }
    };
    // Presented by the start screen itself (the progress screen of the load, a child, still
    // covers it until the editor is up): the editor's way back then leads to the start screen.
    present(editor, true, removeAfterPresentation);
}

// The base class is named because this overload hides its dismiss(bool). The call takes down the
// editor this screen presented.
void ProjectsViewController::dismiss(AnimationEditorViewController&) { ui::ViewController::dismiss(true); }

void ProjectsViewController::showCorruptionMenu(const GUID& projectId) {
    // The package's id, and why its listing could not read it: a later version is named so.
    std::string title = localized("alert.backup.corruption_menu.title");
    // The message starts with the id, and a known reason is added below it; with no recorded
    // reason the id stands alone.
    std::string message = projectId.text();
    const std::optional<ProjectLibrary::UnreadablePackage> why = mEngine->projectManager()->library().whyUnreadable(projectId);
    if (why && why->ofALaterVersion) {
        title = localized("alert.backup.corruption_menu.later_version_title");
        // Here the reason is a value set into a localized sentence, while in the other branch it
        // is appended as it is.
        message += "\n\n" + formatted(localized("alert.backup.corruption_menu.later_version"), why->why);
    } else if (why) {
        message += "\n\n" + why->why;
    }
    auto menu = ui::AlertController::make(title, message, ui::AlertControllerStyle::actionSheet);
    const std::weak_ptr<ProjectsViewController> weak =
        std::static_pointer_cast<ProjectsViewController>(shared_from_this());
    // The actions hold the screen weakly and their own copy of the id, since they run long after
    // this method has returned.
    menu->addAction({localized("alert.backup.corruption_menu.restore"), ui::AlertActionStyle::default_,
                     [weak, projectId](const ui::AlertAction&) {
                         if (const auto self = weak.lock()) self->restoreFromBackup(projectId);
                     }});
    // Does not export yet: explainSubmission asks for confirmation first.
    menu->addAction({localized("export"), ui::AlertActionStyle::default_, [weak, projectId](const ui::AlertAction&) {
                         if (const auto self = weak.lock()) self->explainSubmission(projectId);
                     }});
    menu->addAction({localized("editor.delete"), ui::AlertActionStyle::destructive,
                     [weak, projectId](const ui::AlertAction&) {
                         if (const auto self = weak.lock()) self->deleteCorrupted(projectId);
                     }});
    menu->addAction({localized("alert.cancel"), ui::AlertActionStyle::cancel, {}});
    Alert::presentOrNotify(menu, *this, true);
}

void ProjectsViewController::restoreFromBackup(const GUID& projectId) {
    const std::shared_ptr<ProjectManager>& library = mEngine->projectManager();
    const std::optional<std::filesystem::path> backup = ProjectBackups::tryToFindLatestBackupURLOfCorruptedProject(projectId);
    // With no backup the method ends after a notice, leaving the damaged package as it was.
    if (!backup) {
        Alert::info(localized("alert.backup.no_backup_found"), "", 2.0, this);
        return;
    }
    const std::weak_ptr<ProjectsViewController> weak =
        std::static_pointer_cast<ProjectsViewController>(shared_from_this());
    // The presenter also gets a weak pointer, so a running restore does not keep this screen alive
    // through it.
    library->backups().restoreCorruptedProjectFromBackup(
        projectId, *backup, std::make_shared<ViewControllerPresenter>(weak_from_this()), [weak, projectId] {
            const auto self = weak.lock();
            if (!self) return;
            // The library has to read its projects again before the lookup below, or getProject
            // would search the listing from before the restore.
            self->mEngine->projectManager()->library().loadProjects();
            self->reloadLibrary();
            // A project that still cannot be found is not opened, and the user stays on the
            // refreshed list.
            if (const std::shared_ptr<Project> project = self->mEngine->projectManager()->library().getProject(projectId))
                self->openProject(project);
        });
}

void ProjectsViewController::explainSubmission(const GUID& projectId) {
    // A package of a later version is no damage: it goes out to be opened where it was made.
    const std::optional<ProjectLibrary::UnreadablePackage> why = mEngine->projectManager()->library().whyUnreadable(projectId);
    // A package with no recorded reason gets the text for damaged projects.
    auto alert = ui::AlertController::make("",
                                           localized(why && why->ofALaterVersion
                                                         ? "alert.backup.submit_later_version_project.description"
                                                         : "alert.backup.submit_corrupted_project.description"),
                                           ui::AlertControllerStyle::alert);
    const std::weak_ptr<ProjectsViewController> weak =
        std::static_pointer_cast<ProjectsViewController>(shared_from_this());
    alert->addAction({localized("alert.ok"), ui::AlertActionStyle::default_, [weak, projectId](const ui::AlertAction&) {
                          const auto self = weak.lock();
                          // The hosted library owns the exporter and may be gone by the time the
                          // button is tapped, so it is checked now and not when the alert is made.
                          if (self && self->mLibraryController) self->mLibraryController->exporter().exportProject(projectId);
                      }});
    alert->addAction({localized("alert.cancel"), ui::AlertActionStyle::cancel, {}});
    Alert::presentOrNotify(alert, *this, true);
}

void ProjectsViewController::deleteCorrupted(const GUID& projectId) {
    const std::weak_ptr<ProjectsViewController> weak =
        std::static_pointer_cast<ProjectsViewController>(shared_from_this());
    // Nothing is deleted here: the deletion is in the callback handed to the warning.
    Alert::deleteWarning(projectId.text(), std::nullopt, this, [weak, projectId] {
        const auto self = weak.lock();
        if (!self) return;
        self->mEngine->projectManager()->library().deleteProject(projectId);
        // Follows the deletion, so that the list is rebuilt without the project.
        self->reloadLibrary();
    });
}

}  // namespace pemlark
