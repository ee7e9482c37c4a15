/*
 * Runs the screen of one open project from load to dismissal. viewDidLoad() builds the canvas,
 * history, edit context, breadcrumbs and autosave in that order, then hands over to edit(), which
 * replaces the animation editor each time a clip is entered and keeps the stack of entered clips.
 * Leaving takes two stages: goToProjects() ends the tool and refreshes the thumbnail, then
 * finishClosing() waits for held work, saves, disposes and tells the delegate. The flags mClosing,
 * mClosed and mLeaveWaits keep these stages from overlapping, and a failed save clears the first
 * two so that the screen can stay open. Callbacks that may outlive the screen capture it weakly
 * and do nothing once it is gone.
 */
#include "engine/ui/editor/AnimationEditorViewController.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/WriteFailure.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorLifecycle.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/Stash.hpp"
#include "engine/editor/history/HistoryCutShort.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/EditorAutoMerge.hpp"
#include "engine/editor/toolhost/EditorCanvasFit.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "engine/thumbnails/ClipThumbnailPicture.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/extensions/ViewExtensions.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/input/Pasteboard.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/Window.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace pemlark {
namespace {

// How long the banner says that the project is not saved, and that undo reaches back fewer steps.
constexpr double NOT_SAVED_BANNER_SECONDS = 4;
constexpr double HISTORY_CUT_BANNER_SECONDS = 4;

// Compares ids in a linear scan. edit() uses the answer to decide whether a lone clip on the stack
// still needs breadcrumbs.
bool isScene(const Project& project, const GUID& clipId) {
    for (const AnimationClipHandle& scene : project.scenes())
        if (scene.id == clipId) return true;
    return false;
}

// Opaque grey, 180/255 (about 0.71) in the light theme and 20/255 (about 0.08) otherwise. The
// theme is read at the moment of the call, so refreshTheme() has to call this again after a
// change.
RGBAColor canvasClearColor() {
    const float grey = currentTheme() == Theme::light ? 180.0f / 255 : 20.0f / 255;
    return {grey, grey, grey, 1};
}

}  // namespace

// A cause of 0 means that the error carries no system error number, and a general sentence is
// used. Otherwise the system's text is formatted in at once, because the buffer strerror returns
// may be overwritten by a later call.
std::string notSavedReason(const Error& why) {
    const int cause = systemCause(why);
    if (cause == 0) return localized("alert.save_failed.reason_unknown");
    return formatted(localized("alert.save_failed.reason"), std::strerror(cause));
}

// Makes the parts that need only a reference to the screen. The services take a shared pointer
// from self(), which does not work until a shared_ptr owns the object, so they wait for
// viewDidLoad().
AnimationEditorViewController::AnimationEditorViewController()
    : mHistoryClient(std::make_shared<EditorHistoryClient>(*this)),
      mBreadCrumbs(std::make_shared<EditStackBreadCrumbs>(*this)),
      mLibraryClient(std::make_shared<EditorLibraryClient>(*this)),
      mProjectActions(std::make_shared<EditorProjectActions>(*this)) {}

// The active tool ends first, while the history still has its delegate: the step it keeps open
// (a selection's outline, a crop's rectangle) is kept or dropped there. Then the parts go: nothing
// reaches the screen through them while it goes. The history is not reset here: its delegate,
// the history client, is gone already.
AnimationEditorViewController::~AnimationEditorViewController() {
    if (mEditor && !mEditor->isDisposed()) mEditor->setEditorActive(false);
    mHistoryClient.reset();
    mBreadCrumbs.reset();
    mServices.reset();
    mLibraryClient.reset();
    mAutosave.reset();
    // Does nothing when finishClosing() has already disposed the editor. No shared owner is left
    // by now, so nothing called from here may use self().
    disposeEditor();
}

// Follows the presentation chain from the root and stops at the first match. A window without a
// root controller gives null, as does a chain without this screen.
std::shared_ptr<AnimationEditorViewController> AnimationEditorViewController::openIn(const ui::Window& window) {
    for (std::shared_ptr<ui::ViewController> c = window.rootViewController(); c; c = c->presentedViewController())
        if (auto screen = std::dynamic_pointer_cast<AnimationEditorViewController>(c)) return screen;
    return nullptr;
}

// The static cast is enough because the object is of this very class. It needs a living shared
// owner, so it cannot be called in the constructor or the destructor.
std::shared_ptr<AnimationEditorViewController> AnimationEditorViewController::self() {
    return std::static_pointer_cast<AnimationEditorViewController>(shared_from_this());
}

// The project and engine are required: viewDidLoad() stops the program without them. The frame may
// be left out, in which case loadView() starts at 1024 by 768 and edit() uses the size the view
// has by then.
void AnimationEditorViewController::inject(std::shared_ptr<Project> project, std::shared_ptr<ScreensEngine> engine,
                                           std::optional<graphics::Rect> initialEditorFrame) {
    mProject = std::move(project);
    mEngine = std::move(engine);
    mInitialEditorFrame = initialEditorFrame;
}

std::shared_ptr<ui::View> AnimationEditorViewController::loadView() {
    const graphics::Rect frame = mInitialEditorFrame.value_or(graphics::Rect{{0, 0}, {1024, 768}});
    auto view = std::make_shared<ui::View>(frame);
    view->setAccessibilityIdentifier("editor");
    return view;
}

// The order of the steps matters. edit() at the end stops the program unless the canvas, the edit
// context and the breadcrumbs view exist, and the autosave takes the edit context made before it.
void AnimationEditorViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    if (!mProject || !mEngine) fatalError("The editor screen needs a project and the engine before its view loads");
    updateWindowedSafeAreaInset(*this, 1);
    const graphics::Rect bounds{{0, 0}, view()->frame().size};
    mCanvasView = std::make_shared<ui::MetalView>(bounds, GraphicsDevice::shared().device().value());
    mCanvasView->setAccessibilityIdentifier("editor/canvas");
    view()->addSubview(mCanvasView);
    ui::fill(view(), mCanvasView);
    Canvas::Options canvasOptions;
    canvasOptions.lockViewTransform = false;
    canvasOptions.showGridIfRequested = true;
    mCanvas = Canvas::make(mCanvasView, mEngine, canvasOptions);
    mCanvas->setClearColor(canvasClearColor());

    mServices = std::make_shared<EditorScreenServices>(self());
    // The history holds its delegate weakly, so the client lives only as long as the screen keeps
    // mHistoryClient. Releasing that part in the destructor is what cuts the history off from the
    // screen.
    mHistory = std::make_shared<HistoryManager>(mEngine->resourceManager(), mEngine->projectManager(),
                                                std::weak_ptr<HistoryManagerDelegate>(mHistoryClient));
    mHistory->shouldAutoFlushAfterClipChangeDuringEdit = true;
    mEditContext = std::make_shared<ProjectEditContext>(mHistory);
    mEditContext->lastPasteboardChangeCount = ui::Pasteboard::general().changeCount();

    mBreadCrumbsView = BreadCrumbsView::make({{60, 60}, {EditStackBreadCrumbs::MAX_WIDTH, 0}});
    mBreadCrumbsView->setAccessibilityIdentifier("editor/breadcrumbs");
    mCanvasView->addSubview(mBreadCrumbsView);
    mBreadCrumbsView->delegate = std::weak_ptr<BreadCrumbsViewDelegate>(mBreadCrumbs);
    // Hidden until edit() has worked out whether the stack has anything to show.
    mBreadCrumbsView->setHidden(true);

    mAutosave = std::make_unique<ProjectAutosave>(mEditContext);

    // The cleanup comes before the stashed clipboard is taken over and before the first clip is
    // entered, so it runs ahead of whatever this session puts into the clipboard or the history.
    if (const auto resources = std::dynamic_pointer_cast<ProjectResources>(mProject->resources()))
        resources->cleanupOwnershipsLeakedByClipboardAndHistory();
    takeStashedClipboard(*mEditContext, *mEngine);

    // The fallback to scenes().front() below needs a scene to exist, so an empty project is given
    // one. It is saved right here rather than left to the autosave.
    if (mProject->scenes().empty()) {
        (void)mProject->addScene(std::nullopt, SmartSetupWorkflow::traditional, true, *mEngine->animationClips());
        (void)ProjectSaves::save(*mProject, mEngine->projectLibraryServices());
    }
    // The clip selected when the project was last edited wins over the first scene. It is entered
    // on an empty stack, so it becomes the bottom item, with no frame given and the identity
    // transform asking for a fit.
    const std::optional<GUID> selected = mProject->editState().selectedClip;
    const GUID first = selected ? *selected : mProject->scenes().front().id;
    edit(AnimationClipHandle{first}, true, std::nullopt, Transform::identity, std::nullopt);
}

void AnimationEditorViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // edit() already asked for this report from viewDidLoad(), but the view had no window then and
    // the call returned early. This is the first call that can show the alert.
    reportDamageFoundOnLoad();
    // The editor screen appeared before this one; its guide waits for the damage alert.
    if (const auto screen = std::dynamic_pointer_cast<EditorViewController>(
            mEditor ? mEditor->editor()->viewController() : nullptr))
        screen->presentEditorGuideIfDue();
}

// The window check comes before anything is marked as reported, so a call that is too early loses
// nothing and a later one still tells it all.
void AnimationEditorViewController::reportDamageFoundOnLoad() {
    if (!mProject || !mEditor || !view()->window()) return;
    std::vector<std::string> found;
    if (!mProjectDamageReported) {
        mProjectDamageReported = true;
        found = mProject->damageFoundOnLoad();
    }
    // The insert succeeds only the first time an id is seen, so coming back to a clip does not
    // repeat its damage. With one finding in the project and two in the clip, a single alert lists
    // three lines.
    if (const std::shared_ptr<AnimationClip>& clip = mEditor->currentClip();
        clip && mClipDamageReported.insert(clip->id()).second)
        found.insert(found.end(), clip->damageFoundOnLoad.begin(), clip->damageFoundOnLoad.end());
    if (found.empty()) return;
    std::string description = localized("alert.damaged_project.message") + "\n";
    for (const std::string& what : found) description += "\n" + what;
    Alert::info(localized("alert.damaged_project.title"), std::move(description), std::nullopt, this);
}

// Swaps the editor in a fixed order: read the view of the clip being left, save and dispose its
// editor, update the stack, place the canvas, detach the old child controllers, then make the new
// editor. The view is read first because the fit test needs the old editor. On the first call
// there is no old editor and those steps are skipped.
void AnimationEditorViewController::edit(const AnimationClipHandle& clip, bool pushOnStack,
                                         std::optional<int64_t> newFrame, const Transform& newWorldToCanvas,
                                         const std::optional<EditStackParentContext>& parentContext) {
    if (!mProject || !mCanvas || !mEditContext || !mEngine || !mBreadCrumbsView)
        fatalError("A clip was entered before the editor screen loaded");
    // A page left fitted into the free area comes back fitted (the identity transform asks the
    // next editor for its fit), not at the place that fit had: the area the next editor leaves
    // free may differ, a side panel open now being closed then.
    Transform leftView = mCanvas->worldFlipToCanvasTransform();
    if (mEditor && leftView.rotation == 0 && isCanvasCloseToFit(*mEditor->editor())) leftView = Transform();
    if (mEditor) {
        mEditor->saveUnsavedChanges();
        disposeEditor();
    }

    // The item names the clip being entered but stores the frame and view of the clip being left.
    // To return to a clip, one therefore reads the item above it on the stack, as the lookup below
    // does.
    EditStackItem item;
    item.clipHandle = clip;
    item.lastOpenedFrame = mProject->editState().currentFrame;
    item.lastWorldToCanvas = leftView;
    if (parentContext) {
        item.parentContext = *parentContext;
    } else {
        item.parentContext.enteredThroughSymbol.reset();
        item.parentContext.localToParentClip = AffineTransform::identity;
        item.parentContext.effectsEnabledInParent = false;
    }

    Transform worldToCanvas = newWorldToCanvas;
    std::vector<EditStackItem>& stack = mEditContext->editingClips;
    std::optional<size_t> found;
    for (size_t i = 0; i < stack.size(); ++i)
        if (stack[i].clipHandle.id == clip.id) {
            found = i;
            break;
        }
    // Going back to a clip lower in the stack overrides the frame and transform passed in. With
    // the stack A, B, C, entering A takes the frame and view stored in B, which are those A had
    // when B was entered. A clip already on top has no item above it and keeps the arguments.
    if (found && *found + 1 < stack.size()) {
        newFrame = stack[*found + 1].lastOpenedFrame;
        worldToCanvas = stack[*found + 1].lastWorldToCanvas;
    }
    // With A, B, C on the stack, pushing A cuts it to A, pushing D makes it A, B, C, D, and
    // pushing C leaves it as it is; where the clip was found, the new item is dropped. Without
    // pushing, the stack becomes the new item alone.
    if (pushOnStack) {
        if (found)
            stack.resize(*found + 1);
        else
            stack.push_back(std::move(item));
    } else {
        stack = {std::move(item)};
    }

    // A single clip that is not a scene still shows the breadcrumbs, since it was entered without
    // its way there on the stack.
    const bool crumbsHidden = stack.size() <= 1 && isScene(*mProject, clip.id);
    mBreadCrumbsView->setHidden(crumbsHidden);

    // One bad axis replaces both: a scale of (2, 0) becomes the canvas's minimum on x and y alike.
    // Translation and rotation stay as they were.
    if (worldToCanvas.scale.x <= 0 || worldToCanvas.scale.y <= 0) {
        const float minScale = mCanvas->transformLimits().minScale;
        worldToCanvas.scale = {minScale, minScale};
    }
    mCanvas->setWorldFlipToCanvas(worldToCanvas, false, 0);
    mCanvas->setRefreshGizmosOnNextRender(true);
    mCanvas->setNeedsRender(std::nullopt, true, true);

    // Walks a copy of the list, because removing a child changes the list and would break a loop
    // over the original.
    for (const std::shared_ptr<ui::ViewController>& child : std::vector(children())) {
        child->willMoveToParent(nullptr);
        child->removeFromParent();
    }

    AnimationEditorOptions options = AnimationEditorOptions::create();
    options.customToolbarGroup = mProjectActions->makeProjectToolbarGroup();
    // While the next editor is being made, the context names no current editor rather than the one
    // just disposed.
    mEditContext->currentEditor.reset();
    options.clipHandle = clip;
    // Only the size of the injected frame counts; the origin is set to zero because the editor
    // lies within this view.
    options.initialEditorFrame = mInitialEditorFrame ? std::optional(graphics::Rect{{0, 0}, mInitialEditorFrame->size})
                                                     : std::optional(graphics::Rect{{0, 0}, view()->frame().size});
    mEditor = AnimationEditor::make(mProject, shared_from_this(), mCanvas, mEngine, mEditContext, std::move(options));
    mEditContext->currentEditor = mEditor;
    mEditor->setDelegate(std::weak_ptr<AnimationEditorDelegate>(self()));
    if (newFrame) mEditor->setCurrentFrame(*newFrame);
    if (const std::shared_ptr<EditorScreen>& screen = mEditor->editor()->viewController())
        screen->breadCrumbsView = mBreadCrumbsView;
    showBackupNotificationIfNeeded(*mEditor);
    if (!crumbsHidden) mBreadCrumbsView->refresh();
    reportDamageFoundOnLoad();
}

// Does nothing without an editor, so the leaving path and the destructor may both call it. The
// disposed editor moves to mLeft instead of being released, as code of its own may still be
// running.
void AnimationEditorViewController::disposeEditor() {
    if (!mEditor) return;
    mEditor->endEditingCurrentClipAndDispose();
    mLeft.push_back(std::move(mEditor));
    mEditor.reset();
}

// The first stage of leaving. Without a thumbnail clip it returns before mClosing is set, so the
// screen stays usable and a later call can try again. The second stage, finishClosing(), follows
// when the thumbnail refresh ends, or directly when there is no thumbnail manager.
void AnimationEditorViewController::goToProjects() {
    if (mClosing || !mProject || !mEngine) return;
    const std::optional<AnimationClipHandle> thumbClip = mProject->getThumbClip();
    if (!thumbClip) return;
    mClosing = true;
    if (mEditor) {
        Editor& editor = *mEditor->editor();
        const bool wasActive = editor.active();
        if (wasActive) {
            // Ending the tool or merging can switch the effects on or off. The state is noted
            // first so that a new render is asked for only when it differs afterwards, and before
            // the flush.
            const bool effects = effectsEnabled(editor);
            setChangingActiveState(editor, true);
            editor.deactivateActiveTool();
            performPendingAutoMerge(editor);
            setChangingActiveState(editor, false);
            if (effects != effectsEnabled(editor)) editor.setNeedsRender();
        }
        mCanvas->flush();
        // Gives the flag back the value it had on entry. The editor is still in place here, and
        // stays in place if the save in the second stage fails.
        setActiveFlag(editor, wasActive);
    } else if (mCanvas) {
        mCanvas->flush();
    }

    const std::shared_ptr<ThumbnailManager>& thumbnails = mEngine->thumbnailManager();
    if (!thumbnails) {
        finishClosing();
        return;
    }
    thumbnails->cancelAndReleaseAll();
    const ClipThumbnailHandle key = ClipThumbnail::handle(thumbClip->id, mProject->id());
    const std::weak_ptr<AnimationEditorViewController> weak = self();
    // Goes through the main queue, so finishClosing() never runs inside a thumbnail callback. It
    // may be called both by an update and by the refresh's completion; the flags make the extra
    // call harmless.
    const auto close = [weak] {
        dispatch::Queue::main().async([weak] {
            if (const auto screen = weak.lock()) screen->finishClosing();
        });
    };
    thumbnails->clipThumbnails.requestThumbnail(
        key,
        [close](const ThumbnailManager::ClipThumbnails::Update& update) {
            // An immediate callback comes with the request itself and says nothing about the
            // refresh started below, so it must not close the screen.
            if (update.updateState != OnUpdateState::immediateCallback) close();
        },
        *thumbnails);
    // The refresh runs now rather than from the queue; one that ends without an update (nothing
    // to render, a failure) closes all the same, or the project could not be left.
    std::erase(thumbnails->clipThumbnails.thumbnailsToCheckForRefresh, key);
    const dispatch::MainTask refresh = thumbnails->updateClipThumbnail(key);
    refresh.onCompletion(close);
}

// The second stage of leaving. It may start over: once after held work is released, and again
// after a failed save, when the user picks leaving anyway and goToProjects() runs anew.
void AnimationEditorViewController::finishClosing() {
    // The refresh ends more than once; a leave that stopped to ask is no longer under way.
    if (mClosed || !mClosing || mLeaveWaits) return;
    // Work that ends inside the project (an import into it, an export's run) ends first; the
    // leave goes on inside the release of the last of it, so that what the work tells next goes
    // over the start screen rather than with this screen.
    if (mEditContext && mEditContext->holds->isHeld()) {
        // While this is set, late thumbnail updates are turned away at the top. The release
        // callback clears it before calling back in, or that call would be turned away too. If
        // something else holds the project by then, the leave simply waits again.
        mLeaveWaits = true;
        mEditContext->holds->whenReleased([weak = std::weak_ptr<AnimationEditorViewController>(self())] {
            const auto screen = weak.lock();
            if (!screen) return;
            screen->mLeaveWaits = false;
            screen->mRedrawPictureOnLeave = true;
            screen->finishClosing();
        });
        return;
    }
    // Set before the steps below, so that a call arriving during them returns at once.
    mClosed = true;
    // What covers the editor goes first, as it would with the screen: an export screen lets
    // saving on again.
    dismissCoveringScreens();
    if (mHistory) mHistory->reset();
    if (mEditContext) mEditContext->currentEditor.reset();
    if (mEditor) {
        mEditor->refresh(RefreshFlags::all);
        mEditor->refreshAfterEditorRefresh(RefreshFlags::all);
        // Raised only around the save: projectSaveDidEnd() then records a failure without a banner
        // or alert, and the question asked below is the only thing the user sees.
        mSavingQuietly = true;
        const Status saved = mEditor->trySave();
        mSavingQuietly = false;
        // Three results let the leave go on: a success, a cancelled save, and a failure after the
        // user chose to leave anyway. Any other failure stops it.
        if (!saved && saved.error().code != ErrorCode::cancelled && !mLeaveUnsaved) {
            // The project stays open in the screen, unsaved changes and all, and the user chooses.
            mClosed = false;
            // goToProjects() refuses to run while mClosing is set, so it has to be cleared for
            // another attempt. The current editor, taken out of the context above, is put back as
            // well.
            mClosing = false;
            if (mEditContext) mEditContext->currentEditor = mEditor;
            askBeforeLeavingUnsaved(saved.error());
            return;
        }
        // The picture was drawn before the work waited for changed the project.
        if (saved && std::exchange(mRedrawPictureOnLeave, false)) drawPictureAfterSave();
        disposeEditor();
    }
    // The result is ignored, so a clipboard that cannot be stashed does not keep the project open.
    // The delegate is told last because dismissing may release this screen.
    if (mEditContext) (void)stashClipboard(*mProject, mEditContext->clipboard, *mEngine);
    mEngine->projectManager()->library().closeProject(*mProject, mEngine->projectLibraryServices());
    if (const auto d = mDelegate.lock()) d->dismiss(*this);
}

// Leaving anyway sets mLeaveUnsaved and starts again from goToProjects(). The save is therefore
// tried once more, and only its failure no longer stops the leave.
void AnimationEditorViewController::askBeforeLeavingUnsaved(const Error& why) {
    const std::weak_ptr<AnimationEditorViewController> weak = self();
    Alert::choice(
        localized("alert.save_failed.title"), notSavedReason(why) + "\n\n" + localized("alert.save_failed.leave_message"),
        localized("export"), localized("alert.save_failed.leave_anyway"), &alertPresenter(),
        [weak] {
            if (const auto screen = weak.lock()) screen->openExportDialog();
        },
        [weak] {
            const auto screen = weak.lock();
            if (!screen) return;
            screen->mLeaveUnsaved = true;
            screen->goToProjects();
        });
}

// An empty mUnsavedBecause means that the last save told here succeeded. For the results success,
// failure, failure, success, failure, the banner appears at all three failures and the alert at
// the first and the last.
void AnimationEditorViewController::projectSaveDidEnd(const Status& saved) {
    if (saved) {
        mUnsavedBecause.reset();
        return;
    }
    // Must be read before the new error is stored, which would make every failure look like a
    // repeated one. A failure recorded quietly counts too: the next one that is not quiet shows
    // just the banner.
    const bool stoppedSaving = !mUnsavedBecause;
    mUnsavedBecause = saved.error();
    if (mSavingQuietly) return;
    if (mEditor)
        if (const auto view = std::dynamic_pointer_cast<EditorViewController>(mEditor->editor()->viewController()))
            view->banner().showMessage(localized("editor.not_saved"), NOT_SAVED_BANNER_SECONDS);
    if (!stoppedSaving) return;
    const std::weak_ptr<AnimationEditorViewController> weak = self();
    Alert::info(localized("alert.save_failed.title"), notSavedReason(saved.error()) + "\n\n" + localized("alert.save_failed.message"),
                localized("export"), "alert.ok", &alertPresenter(), ui::AlertActionStyle::default_,
                ui::AlertActionStyle::cancel, [weak] {
                    if (const auto screen = weak.lock()) screen->openExportDialog();
                });
}

// The log line is written in any case, while the banner needs an open editor with its own screen.
// A full disk (ENOSPC) and a used-up quota (EDQUOT) share the text about missing room; other
// causes get the general one.
void AnimationEditorViewController::historyWasCutShort(const HistoryCut& cut) {
    Logger::shared().error("The undo history lost its " + std::to_string(cut.undoSteps) + " oldest undo and " +
                           std::to_string(cut.redoSteps) + " farthest redo steps: " + cut.why.message);
    const int cause = systemCause(cut.why);
    const std::string text = localized(cause == ENOSPC || cause == EDQUOT ? "editor.history_cut_short.no_room"
                                                                          : "editor.history_cut_short");
    if (mEditor)
        if (const auto view = std::dynamic_pointer_cast<EditorViewController>(mEditor->editor()->viewController()))
            view->banner().showMessage(text, HISTORY_CUT_BANNER_SECONDS);
}

// Stops below a controller that is being dismissed, since an alert presented on it would go away
// with it.
ui::ViewController& AnimationEditorViewController::alertPresenter() {
    ui::ViewController* top = this;
    while (const std::shared_ptr<ui::ViewController> over = top->presentedViewController()) {
        if (over->isBeingDismissed()) break;
        top = over.get();
    }
    return *top;
}

// Walks this screen and its descendants with a stack of its own. The shared pointers keep each
// controller alive while its dismissal runs, and its children are read only afterwards. Nothing is
// animated, so callers can go on to save straight away.
void AnimationEditorViewController::dismissCoveringScreens() {
    std::vector<std::shared_ptr<ui::ViewController>> stack{self()};
    while (!stack.empty()) {
        const std::shared_ptr<ui::ViewController> c = std::move(stack.back());
        stack.pop_back();
        if (c->presentedViewController()) c->dismiss(false);
        for (const std::shared_ptr<ui::ViewController>& child : c->children()) stack.push_back(child);
    }
}

Status AnimationEditorViewController::saveBeforeLeaving() {
    dismissCoveringScreens();
    if (!mEditor || mClosed) return {};
    endHeldEdits(*mEditor);
    // The active tool ends as leaving the editor ends it, so that what its last step leaves is
    // saved and nothing of it is left to write to the history as the screen goes; it comes back
    // when the save fails and the user may stay.
    const bool wasActive = mEditor->editor()->active();
    mEditor->setEditorActive(false);
    mSavingQuietly = true;
    Status saved = mEditor->trySave();
    mSavingQuietly = false;
    // A cancelled save is an error here as well, so it brings the tool back and is handed to the
    // caller. The tool returns only if it was active before.
    if (saved) drawPictureAfterSave();
    else if (wasActive) mEditor->setEditorActive(true);
    return saved;
}

// Does nothing without a thumbnail manager or a thumbnail clip. The result of the drawing is
// dropped, so a picture that fails does not turn a good save into a failed one.
void AnimationEditorViewController::drawPictureAfterSave() {
    if (!mProject || !mEngine || !mEngine->thumbnailManager()) return;
    if (const std::optional<AnimationClipHandle> thumbClip = mProject->getThumbClip())
        (void)drawClipThumbnailAfterSave(*mEngine->thumbnailManager(), ClipThumbnail::handle(thumbClip->id, mProject->id()));
}

// Built from the preferences on every call, so a changed shortcut counts from the next one. No
// command is offered when the action has no shortcut or its shortcut has no characters.
std::vector<ui::KeyCommand> AnimationEditorViewController::keyCommands() {
    const KeyboardShortcutMap custom =
        mEngine && mEngine->preferences() ? mEngine->preferences()->customShortcuts() : KeyboardShortcutMap{};
    const std::optional<KeyboardShortcut> shortcut = KeyboardShortcut::shortcut(KeyboardShortcutEditorAction::back, custom);
    if (!shortcut || shortcut->charactersIgnoringModifiers.empty()) return {};
    ui::KeyCommand command;
    command.input = shortcut->charactersIgnoringModifiers;
    command.modifierFlags = shortcut->modifiers.toUIKeyModifierFlags().rawValue;
    command.action = "keyboardBack";
    const std::weak_ptr<AnimationEditorViewController> weak = self();
    command.handler = [weak] {
        if (const auto screen = weak.lock()) screen->keyboardBack();
    };
    return {command};
}

// Leaves neither the clip nor the project, whatever the name suggests.
void AnimationEditorViewController::keyboardBack() {
    if (!mEditor) return;
    if (const std::shared_ptr<EditorScreen>& screen = mEditor->editor()->viewController())
        screen->dismissPopoversAndKeyboard();
}

// Before the view loads there is no canvas to colour, and viewDidLoad() picks the colour itself.
// The render request makes the new colour appear without waiting for another change.
void AnimationEditorViewController::refreshTheme() {
    if (!mCanvas) return;
    mCanvas->setClearColor(canvasClearColor());
    mCanvas->setNeedsRender(std::nullopt, true, true);
}

// The three openers forward to the project's actions, which exist from construction on.
void AnimationEditorViewController::openSettings(const std::optional<std::string>& focusOnGroupWithTitle) {
    mProjectActions->openSettings(focusOnGroupWithTitle);
}

void AnimationEditorViewController::openExportDialog() { mProjectActions->export_({}, {}); }

void AnimationEditorViewController::openLibrary() { mProjectActions->openLibrary(); }

std::shared_ptr<ProjectEditorServices> AnimationEditorViewController::projectEditorServices() { return mServices; }

}  // namespace pemlark
