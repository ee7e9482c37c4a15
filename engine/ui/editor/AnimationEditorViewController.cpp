#include "engine/ui/editor/AnimationEditorViewController.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/toolkit/alerts/ViewControllerPresenter.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Window.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/MetalView.hpp"

namespace pemlark {

AnimationEditorViewController::AnimationEditorViewController() = default;

// The history is not reset here: its delegate is this screen, already going.
AnimationEditorViewController::~AnimationEditorViewController() { leave(); }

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

void AnimationEditorViewController::viewDidLoad() {
    if (!mProject || !mEngine) return;
    const graphics::Rect bounds{{0, 0}, view()->frame().size};
    mCanvasView = std::make_shared<ui::MetalView>(bounds, GraphicsDevice::shared().device().value());
    mCanvasView->setAccessibilityIdentifier("editor/canvas");
    view()->addSubview(mCanvasView);
    ui::fill(view(), mCanvasView);
    mCanvas = Canvas::make(mCanvasView, mEngine, {});
    const auto self = std::dynamic_pointer_cast<AnimationEditorViewController>(shared_from_this());
    mHistory = std::make_shared<HistoryManager>(mEngine->resourceManager(), mEngine->projectManager(),
                                                std::weak_ptr<HistoryManagerDelegate>(self));
    mEditContext = std::make_shared<ProjectEditContext>(mHistory);
    open(std::nullopt);
}

void AnimationEditorViewController::open(std::optional<AnimationClipHandle> clip) {
    leave();
    AnimationEditorOptions options = AnimationEditorOptions::create();
    options.clipHandle = std::move(clip);
    options.initialEditorFrame = graphics::Rect{{0, 0}, view()->frame().size};
    mEditor = AnimationEditor::make(mProject, shared_from_this(), mCanvas, mEngine, mEditContext, std::move(options));
    mEditor->setDelegate(std::dynamic_pointer_cast<AnimationEditorDelegate>(shared_from_this()));
    mEditContext->currentEditor = mEditor;
    EditStackItem item;
    item.clipHandle = AnimationClipHandle{mEditor->currentClip()->id()};
    item.lastOpenedFrame = mEditor->currentFrame();
    if (mEditContext->editingClips.empty() || mEditContext->editingClips.back().clipHandle.id != item.clipHandle.id)
        enterClip(mEditContext->editingClips, std::move(item), false);
}

void AnimationEditorViewController::leave() {
    if (!mEditor) return;
    mEditor->endEditingCurrentClipAndDispose();
    mLeft.push_back(std::move(mEditor));
    mEditor.reset();
}

void AnimationEditorViewController::goToProjects() {
    if (mEditor) mEditor->saveUnsavedChanges();
    leave();
    if (mHistory) mHistory->reset();
    if (mEditContext) mEditContext->currentEditor.reset();
    if (mEngine && mProject) mEngine->projectManager()->closeProject(*mProject, mEngine->projectLibraryServices());
    if (const auto d = delegate.lock()) d->dismiss(*this);
}

void AnimationEditorViewController::openSettings(const std::optional<std::string>&) { ++mSettingsRequests; }

void AnimationEditorViewController::export_(const std::vector<GUID>&, const std::vector<GUID>&) { ++mExportRequests; }

ScreenPresenter& AnimationEditorViewController::editorScreen() {
    if (!mPresenter) mPresenter = std::make_shared<ViewControllerPresenter>(weak_from_this());
    return *mPresenter;
}

bool AnimationEditorViewController::isPresentingAlert() const {
    return std::dynamic_pointer_cast<ui::AlertController>(presentedViewController()) != nullptr;
}

bool AnimationEditorViewController::isTouchingScreen() const {
    const std::shared_ptr<ui::Window> window = mCanvasView ? mCanvasView->window() : nullptr;
    return window && !window->activeTouches().empty();
}

bool AnimationEditorViewController::isPlaying() const { return mEditor && mEditor->isPlaying(); }

void AnimationEditorViewController::showBackupReminder(std::function<void()>, std::function<void()>) {
    // The reminder's banner is not built yet: it counts as shown until hidden.
    mBackupReminderShown = true;
}

void AnimationEditorViewController::setEditorActive(bool active) {
    if (active == mEditorActive) return;
    mEditorActive = active;
    if (mEditor) mEditor->setEditorActive(active);
}

void AnimationEditorViewController::saveUnsavedChanges() {
    if (mEditor) mEditor->saveUnsavedChanges();
}

void AnimationEditorViewController::setSavingEnabled(bool enabled) {
    if (mEditContext) mEditContext->savingEnabled = enabled;
}

void AnimationEditorViewController::resetHistory() {
    if (mHistory) mHistory->reset();
}

UndoDisposeContext AnimationEditorViewController::createDisposeContext() {
    return {std::dynamic_pointer_cast<ProjectResources>(mProject->resources()), mEngine->resourceManager(),
            mEngine->animationClips(), mProject->id()};
}

ProjectEditState AnimationEditorViewController::getCurrentEditState() { return mProject->editState(); }

std::shared_ptr<Canvas> AnimationEditorViewController::getCurrentCanvas() { return mCanvas; }

void AnimationEditorViewController::switchToClipBeforeUndoRedo(const GUID& clipId) {
    if (mEditor && mEditor->currentClip()->id() == clipId) return;
    mProject->editState().selectedClip = clipId;
    open(AnimationClipHandle{clipId});
}

void AnimationEditorViewController::setEditStateAfterUndoRedo(const ProjectEditState& state) {
    const int64_t frame = state.currentFrame;
    ProjectEditState applied = state;
    applied.currentFrame = mProject->editState().currentFrame;
    mProject->setEditState(std::move(applied));
    if (!mEditor) return;
    mEditor->setCurrentFrame(frame);
    mEditor->updateEditorSelectedLayer();
}

void AnimationEditorViewController::didAddUndoableAction() {
    if (mEditor) mEditor->onDidAddUndoableAction();
}

void AnimationEditorViewController::didUndoCurrentEdits() {
    if (mEditor) mEditor->editor()->setNeedsRefresh(RefreshFlags::undoOrRedo);
}

void AnimationEditorViewController::didEndContinuousEdits() {
    if (mEditor) mEditor->editor()->setNeedsRefresh(RefreshFlags::endContinuousInteraction);
}

void AnimationEditorViewController::edit(const AnimationClipHandle& clip, bool pushOnStack,
                                         std::optional<int64_t> newFrame, const Transform&,
                                         const std::optional<EditStackParentContext>& parentContext) {
    EditStackItem item;
    item.clipHandle = clip;
    item.lastOpenedFrame = newFrame.value_or(1);
    if (parentContext) item.parentContext = *parentContext;
    enterClip(mEditContext->editingClips, std::move(item), pushOnStack);
    if (newFrame) mProject->editState().currentFrame = *newFrame;
    open(clip);
}

}  // namespace pemlark
