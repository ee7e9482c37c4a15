/*
 * Runs the editor screen by passing its work to helper objects for layout, toolbars, panels, key
 * commands, drops, gestures and the banner, which are constructed with a reference back to this
 * controller. Loading the view builds the chrome in a fixed order; after that, refresh takes a set
 * of flags and sends each reason to the parts it concerns. The editor and the timeline are held
 * weakly, so methods lock them when needed and return early or use a default once they are gone.
 * Toolbar frames, panel state and handedness together decide the visible canvas rectangle and the
 * popover margins.
 */
#include "engine/ui/editor/EditorViewController.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorGuides.hpp"
#include "engine/editor/toolhost/TimelineScreen.hpp"
#include "engine/toolkit/AppUtilities.hpp"
#include "engine/toolkit/inputs/KeyboardOffsetViews.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/toolkit/views/BreadCrumbsView.hpp"
#include "engine/ui/editor/EditorTopToolbar.hpp"
#include "engine/ui/layers/LayerRowActions.hpp"
#include "engine/ui/onboarding/EditorOnboarding.hpp"
#include "engine/ui/onboarding/EffectsOnboarding.hpp"
#include "engine/ui/onboarding/IKTargetChainFeedbackLoopOnboarding.hpp"
#include "engine/ui/onboarding/OnboardingViewController.hpp"
#include "engine/ui/onboarding/ParallaxOnboarding.hpp"
#include "engine/ui/onboarding/PixelLayerTransformEditOnboarding.hpp"
#include "engine/ui/panels/BoneBindingsListViewController.hpp"
#include "engine/ui/panels/BoneHierarchyViewController.hpp"
#include "engine/ui/panels/LayersPanelView.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>
#include <initializer_list>

namespace pemlark {
namespace {

// The undo steps kept when memory runs short.
constexpr int64_t MEMORY_WARNING_KEPT_STEPS = 10;
// A mask, not a bit index: a raw value of 12 (8 + 4) has the feature, one of 7 (4 + 2 + 1) does
// not.
constexpr uint8_t FEATURE_FULLSCREEN_BUTTON = 8;

// True when at least one bit of the mask is set, so a mask of several bits would not require them
// all.
bool hasFeature(const Editor& editor, uint8_t bit) { return (editor.options().features.rawValue & bit) != 0; }

// Returns on the first match. An empty list gives false.
bool anyRefreshFlag(RefreshFlags flags, std::initializer_list<RefreshFlags> list) {
    for (RefreshFlags f : list)
        if (flags.contains(f)) return true;
    return false;
}

}  // namespace

// The helpers receive a reference to a controller that is still being constructed, so their
// constructors may store it but should not call back through it. The panel callbacks look up
// mLayout and mToolbars when they run, not when they are created, which lets the panels reach both
// without holding them. They capture a plain this and so must not run after the controller is
// destroyed.
EditorViewController::EditorViewController(std::weak_ptr<Editor> editor, std::optional<graphics::Rect> initialViewFrame)
    : mEditor(std::move(editor)),
      mInitialViewFrame(initialViewFrame),
      mLayout(std::make_shared<EditorLayout>(*this)),
      mToolbars(std::make_shared<EditorToolbars>(*this)),
      mPanels(std::make_shared<EditorPanels>(
          *this, EditorPanels::Neighbours{
                     .panelsMoved = [this](bool animated) { mLayout->updateCanvasLayout(animated); },
                     .refreshRightToolbar =
                         [this] {
                             if (const auto& right = mToolbars->rightToolbar()) right->refresh();
                         },
                     .colorPickerSource = [this] { return mToolbars->colorButton(); }})),
      mKeyCommands(std::make_shared<EditorKeyCommands>(*this)),
      mDropTarget(std::make_shared<EditorDropTarget>(*this)),
      mGestures(std::make_shared<EditorCanvasGestures>(*this)),
      mBanner(std::make_shared<EditorBanner>(*this)) {}

EditorViewController::~EditorViewController() = default;

// Needs the controller to be owned by a shared_ptr already, so it cannot be used from the
// constructor, where shared_from_this has no owner to share.
std::shared_ptr<EditorViewController> EditorViewController::self() {
    return std::static_pointer_cast<EditorViewController>(shared_from_this());
}

// Has to run before the view loads. loadView reads the frame once, and viewDidLoad ties the memory
// observer and the drop target to the editor it finds then; a later call would change mEditor but
// leave those on the old values.
void EditorViewController::inject(std::weak_ptr<Editor> editor, std::weak_ptr<ScreensEngine> engine,
                                  std::shared_ptr<ToolbarItemGroup> customToolbarGroup,
                                  std::optional<graphics::Rect> initialViewFrame) {
    mEditor = std::move(editor);
    mEngine = std::move(engine);
    mToolbars->setCustomToolbarGroup(std::move(customToolbarGroup));
    mInitialViewFrame = initialViewFrame;
}

std::shared_ptr<ui::View> EditorViewController::loadView() {
    // Without an initial frame the view starts at 1024 by 768. The view's class matters:
    // viewDidLoad casts it to BaseKeyboardOffsetView without a check, and visibleCanvasRect reads
    // the keyboard height from it.
    auto view = std::make_shared<KeyboardOffsetView>(mInitialViewFrame.value_or(graphics::Rect{{0, 0}, {1024, 768}}));
    view->setAccessibilityIdentifier("editor/view");
    return view;
}

// With no editor the view stays bare, because every step after the label reads the editor or
// builds chrome for it.
void EditorViewController::viewDidLoad() {
    EditorScreen::viewDidLoad();
    view()->setAccessibilityLabel("Editor View");
    const auto editor = mEditor.lock();
    if (!editor) return;
    const Editor::Options& options = editor->options();
    const std::shared_ptr<Preferences> preferences = editor->engine()->preferences();
    // The side is fixed before anything is built, since the panels take it as an argument just
    // below. Missing preferences mean right-handed.
    mLayout->setLeftHandedAtLoad(preferences && preferences->appearance().leftHandMode);
    mLayout->buildTopSafeAreaBackground();
    // Below every toolbar: collapsed, the panel hides under the right one.
    if (options.showRightToolbar) mPanels->build(mLayout->isInLeftHandedMode());
    mToolbars->build();
    // Follows the build of both the panels and the toolbars, so that there is something to place.
    mLayout->layoutSideToolbars();
    if (hasFeature(*editor, FEATURE_FULLSCREEN_BUTTON)) mLayout->buildFullscreenButton();
    mGestures->buildCanvasGestures();
    mBanner->build();
    // The observer captures a weak editor and not this, so a registered notification neither keeps
    // the editor alive nor touches the controller. If the editor or its history is gone, the
    // notification does nothing.
    const std::weak_ptr<Editor> weakEditor = mEditor;
    mObservations.add(editor->engine()->resourceManager()->notifications().on(
        std::string(ResourceManager::EXCEEDED_MEMORY_LIMIT_NOTIFICATION), [weakEditor] {
            const auto e = weakEditor.lock();
            if (const auto history = e ? e->history() : nullptr) history->trimHistory(MEMORY_WARNING_KEPT_STEPS);
        }));

    // The on-canvas text editor is not part of this build: a keyboard showing moves no caret.
    std::static_pointer_cast<BaseKeyboardOffsetView>(view())->onKeyboardWillShow = [] {};
    // Without preferences an empty map is passed, so the commands are still made, just with no
    // custom shortcuts.
    makeKeyCommands(preferences ? preferences->customShortcuts() : KeyboardShortcutMap{});

    mDropTarget->install(*editor->canvas()->view());
    mGestures->buildStylusAndTouchTracker();
    mLayout->finishLoad();
}

// Returns true only when a guide was actually presented. presentEditorGuideIfDue depends on this
// to decide whether to record the guide as shown.
bool EditorViewController::presentQuickGuide(int64_t guide, bool fromTopViewController) {
    std::shared_ptr<OnboardingViewController> screen;
    // The raw value is compared for equality, not tested as a bit, so the argument must name
    // exactly one guide. A value matching none of these leaves screen empty, and the method
    // returns false without presenting.
    if (guide == Preferences::QuickGuideOptions::editorInterface.rawValue)
        screen = OnboardingViewController::make<EditorOnboardingScreen>();
    else if (guide == Preferences::QuickGuideOptions::effects.rawValue)
        screen = OnboardingViewController::make<EffectsOnboardingScreen>();
    else if (guide == Preferences::QuickGuideOptions::parallax.rawValue)
        screen = OnboardingViewController::make<ParallaxOnboardingScreen>();
    else if (guide == Preferences::QuickGuideOptions::pixelLayerTransform.rawValue)
        screen = OnboardingViewController::make<PixelLayerTransformEditOnboardingScreen>();
    if (!screen) return false;
    // If this controller presents A and A presents B, the loop below ends with B as the presenter.
    // With nothing presented here, the result of getTopViewController stands.
    std::shared_ptr<ui::ViewController> from = fromTopViewController ? getTopViewController() : nullptr;
    // What this screen presents stays off the window root's chain: the top is the end of its own.
    if (fromTopViewController)
        for (auto over = presentedViewController(); over; over = over->presentedViewController()) from = over;
    // Reached when the caller did not ask for the top controller or when none was found.
    if (!from) from = shared_from_this();
    // The namespace is spelled out because the member function of the same name hides the free one
    // inside this class.
    pemlark::presentQuickGuide(*from, screen);
    return true;
}

void EditorViewController::viewDidAppear(bool animated) {
    EditorScreen::viewDidAppear(animated);
    const auto editor = mEditor.lock();
    const auto preferences = editor ? editor->engine()->preferences() : nullptr;
    if (!preferences) return;
    // Runs before the guide check, so that the check sees any change made to the preferences here.
    applySkipOnboardingEnvironment(*preferences);
    presentEditorGuideIfDue();
}

// Presents the editor guide once, when the screen is really visible and nothing covers it. If
// something does, the method waits for that dismissal and then calls itself again, which repeats
// every check from the start. The preferences are updated only after a successful presentation, so
// a try that ends early leaves the guide due.
void EditorViewController::presentEditorGuideIfDue() {
    const auto editor = mEditor.lock();
    const auto preferences = editor ? editor->engine()->preferences() : nullptr;
    if (!preferences || !isAppeared() || !view()->window()) return;
    // A controller can have appeared while its container has not. Returning here leaves the guide
    // unmarked, so a later call can still show it.
    if (const auto container = parent(); container && !container->isAppeared()) return;
    Preferences::QuickGuideOptions shown = preferences->alreadyShownQuickGuides();
    if (shown.contains(Preferences::QuickGuideOptions::editorInterface)) return;
    // The top of what this screen or a container of it presents.
    std::shared_ptr<ui::ViewController> covering;
    // Climbs from this screen through its containers and stops at the first that presents
    // something. The loop after it follows that chain to its end, because the topmost screen is
    // the one whose dismissal has to be awaited.
    for (std::shared_ptr<ui::ViewController> c = shared_from_this(); c && !covering; c = c->parent())
        covering = c->presentedViewController();
    while (covering && covering->presentedViewController()) covering = covering->presentedViewController();
    if (covering) {
        // A weak capture, so waiting for the dismissal does not keep this controller alive.
        // Storing the observation replaces an earlier one, which means repeated calls leave a
        // single wait in place.
        const std::weak_ptr<EditorViewController> weak = self();
        mCoveringDismissal = covering->observeIsBeingDismissed([weak](const bool& dismissing) {
            // The observer is told true while the dismissal is under way. Only the change to false
            // goes on to the retry.
            if (dismissing) return;
            // After the dismissal has ended, outside the observer's call.
            dispatch::Queue::main().async([weak] {
                const auto s = weak.lock();
                if (!s) return;
                // Cleared before the retry, since that call may store a new observation here if
                // another screen is now covering. Clearing it after would drop the new one and end
                // the wait.
                s->mCoveringDismissal = {};
                s->presentEditorGuideIfDue();
            });
        });
        return;
    }
    if (!presentQuickGuide(Preferences::QuickGuideOptions::editorInterface.rawValue, false)) return;
    // Inserts into the full set read earlier, so the guides already recorded as shown are kept
    // when it is written back.
    shown.insert(Preferences::QuickGuideOptions::editorInterface);
    preferences->setAlreadyShownQuickGuides(shown);
}

// Returns null when there is no factory or the factory makes nothing. In both cases the existing
// timeline stays in place, because the old one is removed only after the new one exists.
std::shared_ptr<TimelineScreen> EditorViewController::addTimeline(AnimationEditor& animationEditor) {
    if (!timelineFactory) return nullptr;
    std::shared_ptr<TimelineScreen> timeline = timelineFactory(animationEditor);
    if (!timeline) return nullptr;
    if (const auto old = mTimeline.lock()) old->removeFromParent();
    mLayout->installTimelinePanel(timeline);
    // Only a weak reference, so this member does not keep the timeline alive. It is set before the
    // canvas update so that code reading the covered height through it, as visibleCanvasRect does,
    // meets the new timeline.
    mTimeline = timeline;
    mLayout->updateCanvasLayout(false);
    return timeline;
}

void EditorViewController::showPropertiesContainer() {
    // togglePanels is called only from the closed state, so asking again while the container is
    // open changes nothing.
    if (!mPanels->propertiesContainerExpanded()) mPanels->togglePanels(false, true, true);
}

// Closes at most one thing per call, in this order: a popover in this view, a popover in the
// parent's view, a presented form sheet or popover, and last the text tool's keyboard. Each hit
// returns, so the keyboard stays up when something before it was closed.
void EditorViewController::dismissPopoversAndKeyboard() {
    // Looks at direct subviews only and takes the first popover in subview order; one nested
    // deeper is not found.
    const auto firstPopover = [](const std::shared_ptr<ui::View>& in) -> std::shared_ptr<Popover> {
        if (!in) return nullptr;
        for (const std::shared_ptr<ui::View>& subview : in->subviews())
            if (auto popover = std::dynamic_pointer_cast<Popover>(subview)) return popover;
        return nullptr;
    };
    const std::shared_ptr<ViewController> p = parent();
    if (const auto popover = firstPopover(view())) return popover->dismiss(false);
    // viewIfLoaded is used so that the search does not make the parent load its view.
    if (const auto popover = firstPopover(p ? p->viewIfLoaded() : nullptr)) return popover->dismiss(false);
    for (const std::shared_ptr<ViewController>& presenter : {std::static_pointer_cast<ViewController>(self()), p}) {
        const auto presented = presenter ? presenter->presentedViewController() : nullptr;
        // The parent may be the one presenting this very controller, and dismissing that would
        // close the editor itself.
        if (!presented || presented.get() == this) continue;
        const ui::ModalPresentationStyle style = presented->modalPresentationStyle;
        // Other presentation styles, such as full screen, are left alone, and the loop goes on to
        // the next presenter.
        if (style == ui::ModalPresentationStyle::formSheet || style == ui::ModalPresentationStyle::popover) {
            presenter->dismiss(true);
            return;
        }
    }
    // The text tool's typing ends with its first responder.
    const auto editor = mEditor.lock();
    // With any other tool selected the first responder keeps its focus.
    if (editor && editor->selectedTool() == ToolType::text)
        if (const auto window = view()->window())
            if (ui::Responder* responder = ui::Responder::firstResponder(*window)) responder->resignFirstResponder();
}

void EditorViewController::showBackupReminder(const std::shared_ptr<ui::View>& reminder) {
    // Allows one reminder at a time. The member is weak, so a new reminder is accepted once the
    // earlier view has been destroyed; until then further ones are ignored.
    if (backupReminderView.lock() || !reminder) return;
    if (const auto crumbs = breadCrumbsView.lock(); crumbs && crumbs->superview())
        crumbs->superview()->insertSubviewAbove(reminder, *crumbs);
    else
        view()->addSubview(reminder);
    backupReminderView = reminder;
    // Positioned only after it has been added to a superview and stored, as the layout call takes
    // no argument and has to find the reminder through the controller.
    mLayout->positionBackupReminder();
}

// Maps the reasons in the flags to the parts that need redrawing. A changeTool alone, for example,
// refreshes the left toolbar, the inspector and the top toolbar but not the right one. The layers
// panel and the colour picker are handed the flags on every pass and choose for themselves. The
// total is counted before the guards, so it includes calls that return without drawing.
void EditorViewController::refresh(RefreshFlags flags) {
    using F = RefreshFlags;
    ++mRefreshCounts.total;
    const auto editor = mEditor.lock();
    if (!editor || !isViewLoaded()) return;
    if (flags.contains(F::changeUILayout)) mLayout->updateFullscreenMode();
    if (flags.contains(F::changeTimelineLayout)) {
        // Handedness is settled before the animated canvas update, so that update works with the
        // side now in force.
        mLayout->refreshHandedness();
        mLayout->updateCanvasLayout(true);
    }
    if (const auto& right = mToolbars->rightToolbar();
        right && anyRefreshFlag(flags, {F::undoOrRedo, F::changeUILayout, F::addOrRemoveUndoableAction,
                                        F::changeDrawingGuideState, F::changeAnimationLayer, F::changeDrawingLayer})) {
        ++mRefreshCounts.rightToolbar;
        // The context comes first, so the refresh on the next line draws from the new state.
        mToolbars->refreshRightToolbarContext();
        right->refresh();
    }
    if (const auto& left = mToolbars->leftToolbar();
        left && anyRefreshFlag(flags, {F::undoOrRedo, F::changeUILayout, F::changeTool, F::changeAnimationLayer,
                                       F::changeEffect})) {
        ++mRefreshCounts.leftToolbar;
        left->refresh();
    }
    mPanels->refreshLayersPanel(flags);
    if (anyRefreshFlag(flags, {F::undoOrRedo, F::fontImported, F::changeDrawingLayer, F::replaceLayer, F::changeTool,
                               F::changeDrawingGuideState, F::changeEffect})) {
        ++mRefreshCounts.inspector;
        mPanels->refreshInspector(false);
    }
    if (const auto& top = mToolbars->topToolbar();
        top && anyRefreshFlag(flags, {F::changeFrame, F::changeTool, F::changeSelectionArea, F::changeDrawingLayer,
                                      F::changeEffect, F::changeSecondarySelection, F::changedLayerLock,
                                      F::onionSkinChanged, F::changeTransformHierarchy, F::changedSelectedBrush,
                                      F::changedAutoShapeState, F::changeKeyframingMode})) {
        ++mRefreshCounts.topToolbar;
        top->refresh();
    }
    if (flags.contains(F::changeToolbarExpansion)) mLayout->positionLayersPanelTop();
    if (flags.contains(F::changeTimelineLayout)) {
        // Counts the request even if there is no layers panel.
        ++mRefreshCounts.layersPanelBottom;
        if (const auto panel = mPanels->layersPanel()) {
            const auto timeline = mTimeline.lock();
            // With no timeline the inset is 0, which clears an inset left by one that has gone.
            panel->setTrailingInset(timeline ? timeline->timelineTop() : 0);
        }
        mLayout->layoutSideToolbars();
    }
    if (flags.contains(F::changeDrawingGuideState)) {
        ++mRefreshCounts.drawingGuide;
        mDrawingGuides.refresh(mEditor.lock());
    }
    mPanels->refreshColorPicker(flags);
}

// Keeps the colour picker's popover clear of the toolbars. A toolbar that does not exist adds no
// side margin, and the bottom is a fixed 20 points.
ui::EdgeInsets EditorViewController::colorPickerPopoverMargins() const {
    const std::shared_ptr<EditorTopToolbar>& topToolbar = mToolbars->topToolbar();
    const std::shared_ptr<Toolbar>& leftToolbar = mToolbars->leftToolbar();
    const std::shared_ptr<Toolbar>& rightToolbar = mToolbars->rightToolbar();
    ui::EdgeInsets margins;
    // Ten points below the toolbar's lower edge, or ten from the top when there is no toolbar.
    margins.top = topToolbar ? topToolbar->frame().origin.y + EditorLayout::TOP_TOOLBAR_HEIGHT + 10 : 10;
    margins.left = leftToolbar ? leftToolbar->view()->frame().size.width : 0;
    margins.right = rightToolbar ? rightToolbar->view()->frame().size.width : 0;
    margins.bottom = 20;
    // The toolbars are named for right-handed use. With a left one 60 wide and a right one 44
    // wide, left-handed mode gives a left margin of 44 and a right margin of 60.
    if (mLayout->isInLeftHandedMode()) std::swap(margins.left, margins.right);
    return margins;
}


// Finds the part of the canvas not covered by chrome, by collecting an inset for each edge and
// subtracting them from the render size. The result is in points or in pixels as asked, and an
// empty rectangle comes back when there is no editor or canvas.
Rect EditorViewController::visibleCanvasRect(bool inPoints, bool includingKeyboard) const {
    const auto editor = mEditor.lock();
    const auto canvas = editor ? editor->canvas() : nullptr;
    if (!canvas) return {};
    const double contentScale = canvas->view() ? canvas->view()->contentScaleFactor() : 1;
    // Frames are in points and the render size in pixels, so exactly one side is converted. At a
    // scale of 2, a canvas 2000 pixels wide with a 50 point toolbar on each side leaves 2000 - 200
    // = 1800 pixels, or 1000 - 100 = 900 points.
    const double s = inPoints ? 1 : contentScale;
    double left = 0, right = 0, top = 0, bottom = 0;
    // In full screen the chrome insets all stay 0, and only the keyboard can still reduce the
    // rectangle.
    if (!mLayout->isInFullScreenMode()) {
        const std::shared_ptr<EditorTopToolbar>& topToolbar = mToolbars->topToolbar();
        const std::shared_ptr<Toolbar>& leftToolbar = mToolbars->leftToolbar();
        const std::shared_ptr<Toolbar>& rightToolbar = mToolbars->rightToolbar();
        left = leftToolbar ? s * leftToolbar->view()->frame().size.width : 0;
        if (rightToolbar) {
            right = s * rightToolbar->view()->frame().size.width;
            // The panel's width is added once even if both containers are open, and only while the
            // right toolbar exists.
            if (mPanels->layersContainerExpanded() || mPanels->propertiesContainerExpanded())
                right += s * EditorLayout::LAYERS_PANEL_WIDTH;
        }
        top = topToolbar ? s * (topToolbar->frame().origin.y + EditorLayout::TOP_TOOLBAR_HEIGHT) : 0;
        const std::shared_ptr<ui::Window> window = viewIfLoaded() ? viewIfLoaded()->window() : nullptr;
        if (editor->options().ownedByAnimationEditor && window) {
            // The part of the bottom the timeline covers: its rows while open, else its playback
            // row (with at most 20 points of the bottom safe area below either).
            const auto timeline = mTimeline.lock();
            const double covered = timeline ? timeline->timelineTop() : 0;
            // In the fallback, a safe area of 34 points counts as 20 and one of 8 counts as 8,
            // before the collapsed height is added.
            bottom = covered > 0 ? s * covered
                                 : s * std::min(window->safeAreaInsets().bottom, 20.0) + s * EditorLayout::COLLAPSED_TIMELINE_HEIGHT;
        }
        // Swapped after the panel's width has been added, so that the width moves to the other
        // side together with the right toolbar.
        if (mLayout->isInLeftHandedMode()) std::swap(left, right);
    }
    if (includingKeyboard) {
        const auto keyboardView = std::dynamic_pointer_cast<BaseKeyboardOffsetView>(viewIfLoaded());
        // The larger of the two, not their sum, since both cover the same bottom edge: a timeline
        // of 120 under a keyboard of 300 gives 300.
        if (keyboardView) bottom = std::max(bottom, s * keyboardView->visibleKeyboardHeight);
    }
    const IntRect size = canvas->renderSize();
    Float2 extent{float(size.size.x), float(size.size.y)};
    // The test for a positive scale avoids dividing by zero.
    if (inPoints && contentScale > 0) extent = extent * float(1 / contentScale);
    // Clamped so that chrome wider than the canvas gives an empty width: 300 less 400 becomes 0,
    // not -100. The origin still lies at the left and top insets.
    const float width = std::max(0.0f, extent.x - float(left + right));
    const float height = std::max(0.0f, extent.y - float(top + bottom));
    return Rect(Float2{float(left), float(top)}, Float2{width, height});
}

void EditorViewController::viewDidLayoutSubviews() {
    EditorScreen::viewDidLayoutSubviews();
    mLayout->didLayoutSubviews();
}

void EditorViewController::traitCollectionDidChange(const ui::TraitCollection& previous) {
    EditorScreen::traitCollectionDidChange(previous);
    // Other trait changes, such as a new size class, leave the theme alone.
    if (previous.userInterfaceStyle == traitCollection().userInterfaceStyle) return;
    std::shared_ptr<ui::ViewController> root = self();
    while (const std::shared_ptr<ui::ViewController> parent = root->parent()) root = parent;
    // Applied from the outermost container, so that controllers around the editor change their
    // look along with it.
    applyThemeForTraitCollection(*root);
}

void EditorViewController::viewSafeAreaInsetsDidChange() {
    EditorScreen::viewSafeAreaInsetsDidChange();
    mLayout->safeAreaInsetsDidChange();
}

void EditorViewController::makeKeyCommands(const KeyboardShortcutMap& customShortcuts) {
    mKeyCommands->makeKeyCommands(customShortcuts);
}

std::vector<ui::KeyCommand> EditorViewController::keyCommands() { return mKeyCommands->keyCommands(); }

bool EditorViewController::effectsTargetDrawingLayers() const { return mPanels->effectsTargetDrawingLayers(); }

bool EditorViewController::isColorPickerShown() const { return mPanels->isColorPickerShown(); }

void EditorViewController::showToolInspector() { mPanels->showToolInspector(); }

std::shared_ptr<FlattenedHierarchy> EditorViewController::layerHierarchy() const { return mPanels->layerHierarchy(); }

SlidingState EditorViewController::propertiesContainerSlidingState() const {
    return mPanels->propertiesContainerSlidingState();
}

void EditorViewController::configureLayersPanelRow(LayersView& list, LayerCell& cell, const GUID& id) {
    mPanels->layerList().configure(list, cell, id);
}

// Without a timeline, or with one that does not configure cells, the cast gives null and the cell
// is left as it is.
void EditorViewController::configureTimelineRow(LayersView& list, LayerCell& cell, const GUID& id) {
    // The timeline screen fills the rows of its own layer column.
    if (const auto timeline = std::dynamic_pointer_cast<LayerCellConfigurationDelegate>(mTimeline.lock()))
        timeline->configure(list, cell, id);
}

void EditorViewController::presentEffectActionsPopover(const std::shared_ptr<BaseLayer>& effect, const GUID& layerId,
                                                       const std::shared_ptr<ui::View>& from, LayerCell* nameCell) {
    mPanels->popovers().presentEffectActions(effect, layerId, from, nameCell);
}

// The page is wired completely before it is returned, so its fields are in place before its view
// can load. mEngine is set by inject, which therefore has to come first.
std::shared_ptr<ui::ViewController> EditorViewController::makeBoneHierarchyScreen(
    const std::weak_ptr<AnimationEditor>& editor, const GUID& boneEffectId) {
    auto page = std::make_shared<BoneHierarchyViewController>();
    page->editor = editor;
    page->engine = mEngine;
    page->boneEffectId = boneEffectId;
    return page;
}

// Same wiring and same need for an earlier inject as the hierarchy page; the caller has to present
// the result.
std::shared_ptr<ui::ViewController> EditorViewController::makeBoneBindingsScreen(
    const std::weak_ptr<AnimationEditor>& editor, const GUID& boneEffectId) {
    auto page = std::make_shared<BoneBindingsListViewController>();
    page->editor = editor;
    page->engine = mEngine;
    page->boneEffectId = boneEffectId;
    return page;
}

// Unlike presentEditorGuideIfDue, this neither reads nor updates the record of shown guides here,
// so the caller decides how often the guide appears. It also has no test for a screen already
// covering this one.
void EditorViewController::presentIKFeedbackLoopGuide() {
    pemlark::presentQuickGuide(*this, OnboardingViewController::make<IKTargetChainFeedbackLoopOnboardingScreen>());
}

}  // namespace pemlark
