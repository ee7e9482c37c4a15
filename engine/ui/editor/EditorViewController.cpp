#include "engine/ui/editor/EditorViewController.hpp"

#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/ui/onboarding/EditorOnboarding.hpp"
#include "engine/ui/onboarding/EffectsOnboarding.hpp"
#include "engine/ui/onboarding/PixelLayerTransformEditOnboarding.hpp"
#include "engine/ui/onboarding/OnboardingViewController.hpp"
#include "engine/ui/onboarding/ParallaxOnboarding.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/PageFlipGesture.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/SelectionCut.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/TimelineScreen.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/toolkit/AppUtilities.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/KeyboardOffsetViews.hpp"
#include "engine/toolkit/panels/SlidingPanelView.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/toolbar/ExpandingToolbar.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/toolkit/views/BreadCrumbsView.hpp"
#include "engine/toolkit/views/NotificationView.hpp"
#include "engine/ui/editor/EditorTopToolbar.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/Application.hpp"
#include "platform/ui/window/Window.hpp"

#include <cstdlib>

namespace pemlark {
namespace {

// The kinds the expanding top toolbar collects option buttons from, in order.
constexpr ToolType EXPANDING_ITEM_TOOLS[] = {ToolType::brush,    ToolType::eraser, ToolType::selection, ToolType::transform,
                                             ToolType::fill,     ToolType::pipette, ToolType::text,     ToolType::path,
                                             ToolType::gradient, ToolType::smudge, ToolType::crop,      ToolType::bone,
                                             ToolType::mesh,     ToolType::toolbox};

constexpr uint8_t FEATURE_TOOL_TOOLBAR = 2;
constexpr uint8_t FEATURE_PENCIL_INTERACTIONS = 4;
constexpr uint8_t FEATURE_FULLSCREEN_BUTTON = 8;
// The full-screen button in the top right corner; the banner below the top toolbar, its size
// before its text is set.
constexpr double EDITOR_FULLSCREEN_BUTTON_INSET = 4;
constexpr double EDITOR_BANNER_TOP = 15;
constexpr double EDITOR_BANNER_SIZE = 20;

bool hasFeature(const Editor& editor, uint8_t bit) { return (editor.options().features.rawValue & bit) != 0; }

}  // namespace

EditorViewController::EditorViewController(std::weak_ptr<Editor> editor, std::optional<graphics::Rect> initialViewFrame)
    : mEditor(std::move(editor)), mInitialViewFrame(initialViewFrame) {}

EditorViewController::~EditorViewController() = default;

std::shared_ptr<EditorViewController> EditorViewController::self() {
    return std::static_pointer_cast<EditorViewController>(shared_from_this());
}

void EditorViewController::inject(std::weak_ptr<Editor> editor, std::weak_ptr<ScreensEngine> engine,
                                  std::shared_ptr<ToolbarItemGroup> customToolbarGroup,
                                  std::optional<graphics::Rect> initialViewFrame) {
    mEditor = std::move(editor);
    mEngine = std::move(engine);
    mCustomToolbarGroup = std::move(customToolbarGroup);
    mInitialViewFrame = initialViewFrame;
}

std::shared_ptr<ui::View> EditorViewController::loadView() {
    auto view = std::make_shared<KeyboardOffsetView>(mInitialViewFrame.value_or(graphics::Rect{{0, 0}, {1024, 768}}));
    view->setAccessibilityIdentifier("editor/view");
    return view;
}

void EditorViewController::viewDidLoad() {
    EditorScreen::viewDidLoad();
    view()->setAccessibilityLabel("Editor View");
    const auto editor = mEditor.lock();
    if (!editor) return;
    const Editor::Options& options = editor->options();
    const std::shared_ptr<Preferences> preferences = editor->engine()->preferences();
    mIsInLeftHandedMode = preferences && preferences->appearance().leftHandMode;

    auto topBackground = std::make_shared<ui::View>();
    topBackground->setBackgroundColor(theme::colors().layersViewBackground);
    topBackground->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(topBackground);
    ui::LayoutConstraint::activate({topBackground->topAnchor().constraint(view()->topAnchor()),
                                    topBackground->leftAnchor().constraint(view()->leftAnchor()),
                                    topBackground->rightAnchor().constraint(view()->rightAnchor()),
                                    topBackground->bottomAnchor().constraint(view()->safeAreaLayoutGuide()->topAnchor())});
    mTopSafeAreaBackgroundView = topBackground;
    // Below every toolbar: collapsed, the panel hides under the right one.
    if (options.showRightToolbar) buildLayersPanel();

    ui::Color tint = theme::colors().foreground_70;
    Toolbar::setDefaultTintColor(tint);

    mTopToolbar = EditorTopToolbar::make({{0, 0}, {view()->bounds().size.width, TOP_TOOLBAR_HEIGHT}});
    mTopToolbar->setAccessibilityIdentifier("editor/topToolbar");
    view()->addSubview(mTopToolbar);
    mTopToolbar->editorViewController = self();
    mTopToolbar->compactModeWidthThreshold = options.topToolbarCompactWidthThreshold.value_or(1000);
    mTopToolbar->expandingToolbar()->expandable = options.topToolbarIsExpandable;
    mTopToolbar->setTranslatesAutoresizingMaskIntoConstraints(false);
    ui::LayoutConstraint::activate({mTopToolbar->leftAnchor().constraint(view()->leftAnchor()),
                                    mTopToolbar->rightAnchor().constraint(view()->rightAnchor()),
                                    mTopToolbar->topAnchor().constraint(view()->safeAreaLayoutGuide()->topAnchor()),
                                    mTopToolbar->heightAnchor().constraintEqualToConstant(TOP_TOOLBAR_HEIGHT)});

    if (options.showColorButtonInTopCorner) {
        Toolbar::Options toolbarOptions;
        toolbarOptions.groups = {ToolbarItemGroup::make({}, {makeColorButtonItem()})};
        mColorButtonToolbar = Toolbar::make(Toolbar::Direction::horizontal, std::move(toolbarOptions));
        mColorButtonToolbar->layoutMargins = {};
        const std::shared_ptr<ui::View>& corner = mColorButtonToolbar->view();
        corner->setBackgroundColor(theme::colors().layersViewBackground);
        corner->setAccessibilityLabel("Color Button Toolbar");
        corner->setTranslatesAutoresizingMaskIntoConstraints(false);
        view()->addSubview(corner);
        ui::LayoutConstraint::activate({corner->rightAnchor().constraint(view()->rightAnchor()),
                                        corner->topAnchor().constraint(view()->topAnchor()),
                                        corner->bottomAnchor().constraint(mTopToolbar->bottomAnchor()),
                                        corner->widthAnchor().constraintEqualToConstant(TOOLBAR_WIDTH)});
    }
    if (hasFeature(*editor, FEATURE_TOOL_TOOLBAR)) {
        mLeftToolbar = makeLeftToolbar();
        mLeftToolbar->view()->setAccessibilityIdentifier("editor/leftToolbar");
        view()->addSubview(mLeftToolbar->view());
    }
    if (options.showRightToolbar) {
        mRightToolbar = makeRightToolbar();
        mRightToolbar->view()->setAccessibilityIdentifier("editor/rightToolbar");
        view()->addSubview(mRightToolbar->view());
    }
    layoutSideToolbars();
    buildTopToolbar();
    if (hasFeature(*editor, FEATURE_FULLSCREEN_BUTTON)) buildFullscreenButton();
    buildCanvasGestures();
    buildBanner();
    observeNotifications();

    const std::weak_ptr<EditorViewController> weak = self();
    // The on-canvas text editor is not part of this build: a keyboard showing moves no caret.
    std::static_pointer_cast<BaseKeyboardOffsetView>(view())->onKeyboardWillShow = [] {};
    makeKeyCommands(preferences ? preferences->customShortcuts() : KeyboardShortcutMap{});

    const std::shared_ptr<ui::MetalView>& canvasView = editor->canvas()->view();
    auto drop = std::make_shared<ui::DropInteraction>(std::weak_ptr<ui::DropInteractionDelegate>(self()));
    drop->allowsSimultaneousDropSessions = true;
    canvasView->addInteraction(drop);
    mDropInteraction = drop;
    auto pencil = std::make_shared<ui::PencilInteraction>(std::weak_ptr<ui::PencilInteractionDelegate>(self()));
    view()->addInteraction(pencil);
    mPencilInteraction = pencil;

    auto tracker = std::make_shared<LongPressGestureRecognizer>([weak](LongPressGestureRecognizer& rec) {
        const auto controller = weak.lock();
        if (!controller || rec.state() == ui::GestureRecognizer::State::changed) return;
        controller->mIsTouchingScreen = rec.state() == ui::GestureRecognizer::State::began;
    });
    tracker->minimumPressDuration = 0;
    tracker->setCancelsTouchesInView(false);
    tracker->doesNotGenerateHistoryEdits();
    setUniversalDelegate(*tracker,
                         std::make_shared<UniversalGestureRecognizerDelegate>(UniversalGestureRecognizerDelegate::Options::simultaneous));
    canvasView->addGestureRecognizer(tracker);
    mTouchTracker = tracker;

    // A view too small for the chrome starts in full screen, so that the first fit leaves it out.
    const graphics::Size size = view()->bounds().size;
    mNeedsForcedFullscreenMode =
        options.forcedFullscreenModeAllowed && std::min(size.width, size.height) < forcedFullscreenSizeLimit;
    if (mNeedsForcedFullscreenMode) updateFullscreenMode();
    initialCanvasFit();
}

void EditorViewController::buildTopToolbar() {
    const auto editor = mEditor.lock();
    std::vector<std::shared_ptr<ToolbarItemGroup>> groups;
    if (mCustomToolbarGroup) groups.push_back(mCustomToolbarGroup);
    groups.push_back(ToolbarItemGroup::make({}, {ToolbarItem::flexibleSpace()}));
    std::vector<EditorTopToolbar::ExpandingTopToolbarItem> items;
    const std::weak_ptr<Editor> weakEditor = mEditor;
    for (const ToolType type : EXPANDING_ITEM_TOOLS) {
        const std::shared_ptr<Tool> tool = editor ? editor->getTool(type) : nullptr;
        if (!tool) continue;
        for (ToolControls& controls : tool->createControls()) {
            if (!controls.expandingToolbarButtons) continue;
            std::function<bool()> enabledIf = controls.enabledIf;
            items.push_back({[weakEditor, type, enabledIf] {
                                 const auto e = weakEditor.lock();
                                 return e && e->selectedTool() == type && (!enabledIf || enabledIf());
                             },
                             *controls.expandingToolbarButtons, controls.spacings});
        }
    }
    mTopToolbar->mainToolbar()->setGroups(std::move(groups));
    mTopToolbar->setExpandingToolbarItems(std::move(items));
    mTopToolbar->refresh();
    mTopToolbar->refresh();
}

void EditorViewController::buildFullscreenButton() {
    auto button = Button::make(ui::ButtonType::system, {{0, 0}, {FULLSCREEN_BUTTON_SIZE, FULLSCREEN_BUTTON_SIZE}});
    button->setAccessibilityIdentifier("editor/fullscreen");
    button->setImage(Icon::features_fullscreen_out.image());
    button->setTintColor(theme::colors().fullScreenInactiveTint);
    const std::weak_ptr<EditorViewController> weak = self();
    button->setOnPress([weak] {
        if (const auto controller = weak.lock()) controller->toggleFullscreen();
    });
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(button);
    mFullscreenButton = button;
    mFullscreenButtonDefaultTopConstraint =
        button->topAnchor().constraint(view()->safeAreaLayoutGuide()->topAnchor(), EDITOR_FULLSCREEN_BUTTON_INSET);
    mFullscreenButtonFullscreenModeTopConstraint =
        button->topAnchor().constraint(view()->topAnchor(), EDITOR_FULLSCREEN_BUTTON_INSET);
    mFullscreenButtonDefaultTopConstraint->setActive(true);
    ui::LayoutConstraint::activate({button->rightAnchor().constraint(view()->rightAnchor(), -EDITOR_FULLSCREEN_BUTTON_INSET),
                                    button->widthAnchor().constraintEqualToConstant(FULLSCREEN_BUTTON_SIZE),
                                    button->heightAnchor().constraintEqualToConstant(FULLSCREEN_BUTTON_SIZE)});
}

void EditorViewController::buildCanvasGestures() {
    const auto editor = mEditor.lock();
    const std::shared_ptr<ui::MetalView>& canvasView = editor->canvas()->view();
    const std::weak_ptr<EditorViewController> weak = self();
    const std::weak_ptr<Editor> weakEditor = mEditor;
    const auto gesturesOf = [](const std::shared_ptr<Editor>& e) {
        const auto preferences = e ? e->engine()->preferences() : nullptr;
        return preferences ? preferences->gestures() : Preferences::Gestures::defaultValue;
    };
    auto undoTap = std::make_shared<TapGestureRecognizer>([weakEditor, gesturesOf] {
        const auto e = weakEditor.lock();
        if (e && gesturesOf(e).twoFingerTapToUndoEnabled) pemlark::undo(*e);
    });
    undoTap->numberOfTouchesRequired = 2;
    undoTap->setDelegate(std::weak_ptr<ui::GestureRecognizerDelegate>(self()));
    canvasView->addGestureRecognizer(undoTap);
    undoTapRec = undoTap;
    auto redoTap = std::make_shared<TapGestureRecognizer>([weakEditor, gesturesOf] {
        const auto e = weakEditor.lock();
        if (e && gesturesOf(e).threeFingerTapToRedoEnabled) pemlark::redo(*e);
    });
    redoTap->numberOfTouchesRequired = 3;
    redoTap->setDelegate(std::weak_ptr<ui::GestureRecognizerDelegate>(self()));
    canvasView->addGestureRecognizer(redoTap);
    redoTapRec = redoTap;

    PageFlipFunctions flip;
    flip.shouldBegin = [weakEditor, gesturesOf] {
        const auto e = weakEditor.lock();
        return e && gesturesOf(e).pageFlipEnabled;
    };
    flip.options = [weakEditor, gesturesOf] {
        const auto e = weakEditor.lock();
        if (!e) {
            PageFlipOptions fallback;
            fallback.frameRange = 10;
            fallback.swipeSensitivity = 0.5f;
            return fallback;
        }
        return gesturesOf(e).pageFlipOptions;
    };
    flip.currentFrame = [weakEditor]() -> int64_t {
        const auto e = weakEditor.lock();
        const auto animationEditor = e ? e->animationEditor() : nullptr;
        return animationEditor ? animationEditor->currentFrame() : 1;
    };
    flip.setFrame = [weak, weakEditor](int64_t frame) {
        const auto e = weakEditor.lock();
        const auto animationEditor = e ? e->animationEditor() : nullptr;
        const auto controller = weak.lock();
        if (!animationEditor || animationEditor->currentFrame() != frame)
            if (const auto redo = controller ? controller->redoTapRec.lock() : nullptr)
                redo->setState(ui::GestureRecognizer::State::failed);
        if (animationEditor) animationEditor->setCurrentFrame(frame);
    };
    flip.drawingFrames = [weakEditor] {
        std::vector<int64_t> frames;
        const auto e = weakEditor.lock();
        const auto animationEditor = e ? e->animationEditor() : nullptr;
        if (!animationEditor) return frames;
        const std::optional<GUID>& selected = animationEditor->editState().selectedAnimationLayer;
        const std::shared_ptr<AnimationClip>& clip = animationEditor->currentClip();
        if (!selected || !clip) return frames;
        const auto layer = std::dynamic_pointer_cast<StandardAnimationLayer>(clip->layers[*selected]);
        if (!layer) return frames;
        for (const GUID& id : layer->getDrawings())
            if (const auto drawing = clip->getDrawing(id)) frames.push_back(drawing->start);
        return frames;
    };
    flip.showIndicator = [weak](const std::shared_ptr<PageFlipIndicatorView>& indicator) {
        const auto controller = weak.lock();
        if (!controller || !indicator) return;
        const Rect visible = controller->visibleCanvasRect(true, false);
        controller->view()->addSubview(indicator);
        double rightEdge = controller->view()->bounds().size.width;
        if (!controller->mIsInFullScreenMode) {
            const auto& rightHandSide = controller->mIsInLeftHandedMode ? controller->mLeftToolbar : controller->mRightToolbar;
            rightEdge = rightHandSide ? rightHandSide->view()->frame().origin.x : 0;
        }
        const double height = double(visible.size.y) / 2;
        indicator->setFrame({{rightEdge - 8 - 64, double(visible.origin.y) + double(visible.size.y) / 4}, {64, height}});
    };
    auto pageFlip = makeThreeFingerTouchRecognizer(std::move(flip));
    if (const auto history = editor->history()) pageFlip->connect(history->editHistory());
    canvasView->addGestureRecognizer(pageFlip);
}

void EditorViewController::buildBanner() {
    mNotificationView = NotificationView::make(graphics::Rect{{0, 0}, {EDITOR_BANNER_SIZE, EDITOR_BANNER_SIZE}});
    mNotificationView->setAccessibilityIdentifier("editor/banner");
    mNotificationView->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(mNotificationView);
    ui::LayoutConstraint::activate({mTopToolbar->expandingBottomConstraint(mNotificationView->topAnchor(), EDITOR_BANNER_TOP),
                                    mNotificationView->centerXAnchor().constraint(view()->centerXAnchor()),
                                    mNotificationView->heightAnchor().constraintEqualToConstant(EDITOR_BANNER_SIZE),
                                    mNotificationView->widthAnchor().constraintEqualToConstant(EDITOR_BANNER_SIZE)});
}

void EditorViewController::observeNotifications() {
    const auto editor = mEditor.lock();
    const std::weak_ptr<EditorViewController> weak = self();
    const std::weak_ptr<Editor> weakEditor = mEditor;
    NotificationManager& notifications = editor->notifications();
    for (const auto& [name, format] : {std::pair{EditorNotifications::DID_UNDO, "undo_message"}, std::pair{EditorNotifications::DID_REDO, "redo_message"}}) {
        mObservations.add(notifications.on<std::string>(std::string(name), [weak, format = std::string(format)](std::string key) {
            if (const auto controller = weak.lock()) controller->showMessage(formatted(localized(format), localized(key)), 0.5);
        }));
    }
    mObservations.add(editor->engine()->resourceManager()->notifications().on(
        std::string(ResourceManager::EXCEEDED_MEMORY_LIMIT_NOTIFICATION), [weakEditor] {
            const auto e = weakEditor.lock();
            if (const auto history = e ? e->history() : nullptr) history->trimHistory(MEMORY_WARNING_KEPT_STEPS);
        }));
    mObservations.add(notifications.on<std::string>(std::string(MESSAGE_NOTIFICATION), [weak](std::string text) {
        if (const auto controller = weak.lock()) controller->showMessage(text, 2);
    }));
    const std::pair<std::string_view, std::pair<const char*, double>> fixed[] = {
        {EditorNotifications::DID_DRAW_OUTSIDE_OF_BOUNDS, {"alert.brush.draw_out_of_bounds", 0.5}},
        {DID_ATTEMPT_TRIMMED_TEXT_EDIT_NOTIFICATION, {"alert.text.attempt_trimmed_edit", 1.5}},
        {EMPTY_SELECTION_AREA_EDIT, {"alert.text.attempt_empty_selection_area_edit", 1.5}},
    };
    for (const auto& [name, message] : fixed) {
        mObservations.add(notifications.on(std::string(name), [weak, key = std::string(message.first), duration = message.second] {
            if (const auto controller = weak.lock()) controller->showMessage(localized(key), duration);
        }));
    }
}

bool EditorViewController::presentQuickGuide(int64_t guide, bool fromTopViewController) {
    std::shared_ptr<OnboardingViewController> screen;
    if (guide == Preferences::QuickGuideOptions::editorInterface.rawValue)
        screen = OnboardingViewController::make<EditorOnboardingScreen>();
    else if (guide == Preferences::QuickGuideOptions::effects.rawValue)
        screen = OnboardingViewController::make<EffectsOnboardingScreen>();
    else if (guide == Preferences::QuickGuideOptions::parallax.rawValue)
        screen = OnboardingViewController::make<ParallaxOnboardingScreen>();
    else if (guide == Preferences::QuickGuideOptions::pixelLayerTransform.rawValue)
        screen = OnboardingViewController::make<PixelLayerTransformEditOnboardingScreen>();
    if (!screen) return false;
    std::shared_ptr<ui::ViewController> from = fromTopViewController ? getTopViewController() : nullptr;
    // What this screen presents stays off the window root's chain: the top is the end of its own.
    if (fromTopViewController)
        for (auto over = presentedViewController(); over; over = over->presentedViewController()) from = over;
    if (!from) from = shared_from_this();
    pemlark::presentQuickGuide(*from, screen);
    return true;
}

void EditorViewController::viewDidAppear(bool animated) {
    EditorScreen::viewDidAppear(animated);
    const auto editor = mEditor.lock();
    const auto preferences = editor ? editor->engine()->preferences() : nullptr;
    if (!preferences) return;
    applySkipOnboardingEnvironment(*preferences);
    Preferences::QuickGuideOptions shown = preferences->alreadyShownQuickGuides();
    if (shown.contains(Preferences::QuickGuideOptions::editorInterface)) return;
    if (!presentQuickGuide(Preferences::QuickGuideOptions::editorInterface.rawValue, false)) return;
    shown.insert(Preferences::QuickGuideOptions::editorInterface);
    preferences->setAlreadyShownQuickGuides(shown);
}

std::shared_ptr<TimelineScreen> EditorViewController::addTimeline(AnimationEditor& animationEditor) {
    if (!timelineFactory) return nullptr;
    std::shared_ptr<TimelineScreen> timeline = timelineFactory(animationEditor);
    if (!timeline) return nullptr;
    if (const auto old = mTimeline.lock()) old->removeFromParent();
    if (mTimelinePanel) mTimelinePanel->removeFromSuperview();
    if (mTimelineSafeAreaCover) mTimelineSafeAreaCover->removeFromSuperview();
    // The panel slides up from the bottom edge; collapsed, the playback toolbar and at most 20
    // points of the bottom safe area show.
    const double bottomSafeArea = view()->safeAreaInsets().bottom;
    SlidingPanelOptions options;
    options.fixedDimension = 200;
    options.collapsedMargin = std::min(bottomSafeArea, 20.0) + 50;
    options.slidingDistance = 150;
    options.slideOutDirection = SlidingDirection::up;
    options.slidingDuration = 0.3;
    options.animationType = SlidingAnimationType::spring(0.8);
    mTimelinePanel = SlidingPanelView::add(view(), options);
    mTimelinePanel->setAccessibilityIdentifier("editor/timelinePanel");
    addChild(timeline);
    timeline->view()->setTranslatesAutoresizingMaskIntoConstraints(false);
    mTimelinePanel->addSubview(timeline->view());
    ui::fill(mTimelinePanel, timeline->view());
    timeline->setPanel(mTimelinePanel);
    timeline->didMoveToParent(this);
    if (bottomSafeArea > 0) {
        mTimelineSafeAreaCover = std::make_shared<ui::View>();
        mTimelineSafeAreaCover->setBackgroundColor(theme::colors().background_2);
        mTimelineSafeAreaCover->setTranslatesAutoresizingMaskIntoConstraints(false);
        view()->addSubview(mTimelineSafeAreaCover);
        ui::LayoutConstraint::activate(
            {mTimelineSafeAreaCover->leftAnchor().constraint(view()->leftAnchor()),
             mTimelineSafeAreaCover->rightAnchor().constraint(view()->rightAnchor()),
             mTimelineSafeAreaCover->bottomAnchor().constraint(view()->bottomAnchor()),
             mTimelineSafeAreaCover->heightAnchor().constraintEqualToConstant(bottomSafeArea)});
    }
    mTimeline = timeline;
    updateCanvasLayout(false);
    return timeline;
}

void EditorViewController::dismissPopoversAndKeyboard() {
    const auto firstPopover = [](const std::shared_ptr<ui::View>& in) -> std::shared_ptr<Popover> {
        if (!in) return nullptr;
        for (const std::shared_ptr<ui::View>& subview : in->subviews())
            if (auto popover = std::dynamic_pointer_cast<Popover>(subview)) return popover;
        return nullptr;
    };
    const std::shared_ptr<ViewController> p = parent();
    if (const auto popover = firstPopover(view())) return popover->dismiss(false);
    if (const auto popover = firstPopover(p ? p->viewIfLoaded() : nullptr)) return popover->dismiss(false);
    for (const std::shared_ptr<ViewController>& presenter : {std::static_pointer_cast<ViewController>(self()), p}) {
        const auto presented = presenter ? presenter->presentedViewController() : nullptr;
        if (!presented || presented.get() == this) continue;
        const ui::ModalPresentationStyle style = presented->modalPresentationStyle;
        if (style == ui::ModalPresentationStyle::formSheet || style == ui::ModalPresentationStyle::popover) {
            presenter->dismiss(true);
            return;
        }
    }
    // The text tool's typing ends with its first responder.
    const auto editor = mEditor.lock();
    if (editor && editor->selectedTool() == ToolType::text)
        if (const auto window = view()->window())
            if (ui::Responder* responder = ui::Responder::firstResponder(*window)) responder->resignFirstResponder();
}

void EditorViewController::showBackupReminder(const std::shared_ptr<ui::View>& reminder) {
    if (backupReminderView.lock() || !reminder) return;
    if (const auto crumbs = breadCrumbsView.lock(); crumbs && crumbs->superview())
        crumbs->superview()->insertSubviewAbove(reminder, *crumbs);
    else
        view()->addSubview(reminder);
    backupReminderView = reminder;
    positionBackupReminder();
}

void EditorViewController::didReceiveTap(ui::PencilInteraction&, const ui::PencilTap&) {
    const auto editor = mEditor.lock();
    if (!editor || !hasFeature(*editor, FEATURE_PENCIL_INTERACTIONS)) return;
    performPencilPreferredAction(ui::PencilInteraction::preferredTapAction());
}

void EditorViewController::didReceiveSqueeze(ui::PencilInteraction&, const ui::PencilSqueeze& squeeze) {
    const auto editor = mEditor.lock();
    if (!editor || !hasFeature(*editor, FEATURE_PENCIL_INTERACTIONS)) return;
    if (squeeze.phase != ui::PencilInteractionPhase::ended) return;
    performPencilPreferredAction(ui::PencilInteraction::preferredSqueezeAction());
}

void EditorViewController::performPencilPreferredAction(ui::PencilPreferredAction action) {
    const auto editor = mEditor.lock();
    if (!editor) return;
    switch (action) {
    case ui::PencilPreferredAction::switchEraser:
        if (editor->selectedTool() != ToolType::eraser)
            selectTool(ToolType::eraser);
        else
            selectTool(editor->previouslySelectedTool());
        return;
    case ui::PencilPreferredAction::switchPrevious: selectTool(editor->previouslySelectedTool()); return;
    case ui::PencilPreferredAction::showColorPalette: toggleColorPicker(); return;
    default: return;
    }
}

bool EditorViewController::gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer&, ui::GestureRecognizer&) {
    return true;
}

bool EditorViewController::gestureRecognizerShouldRequireFailure(ui::GestureRecognizer& recognizer,
                                                                 ui::GestureRecognizer& other) {
    return dynamic_cast<TapGestureRecognizer*>(&recognizer) && dynamic_cast<ui::PinchRecognizer*>(&other);
}

void EditorViewController::cancelUndoRedoTaps() {
    for (const auto& tap : {undoTapRec.lock(), redoTapRec.lock()})
        if (tap) tap->setState(ui::GestureRecognizer::State::cancelled);
}

}  // namespace pemlark
