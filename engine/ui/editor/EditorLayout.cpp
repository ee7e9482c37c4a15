// EditorLayout: layout passes, the side toolbars' frames, full screen and the canvas fit.
#include "engine/ui/editor/EditorLayout.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasFit.hpp"
#include "engine/editor/toolhost/TimelineScreen.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/KeyboardOffsetViews.hpp"
#include "engine/toolkit/panels/SlidingPanelView.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/toolbar/ExpandingToolbar.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/toolkit/views/BreadCrumbsView.hpp"
#include "engine/ui/editor/EditorTopToolbar.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "engine/ui/panels/LayersPanelView.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {
namespace {

// Points by which each side toolbar is pushed past its resting place in full screen: the one on
// the left goes from x 0 to x -100, the other as far to the right. The toolbars are shifted out
// this way, not hidden like the rest of the chrome.
constexpr double FULLSCREEN_TOOLBAR_OFFSET = 100;
// The full-screen button in the top right corner.
constexpr double EDITOR_FULLSCREEN_BUTTON_INSET = 4;
constexpr double FULLSCREEN_BUTTON_SIZE = 42;
// Points: a view whose shorter side is below this is forced into full screen.
constexpr double FORCED_FULLSCREEN_SIZE_LIMIT = 500;

// Reads the preference at each call instead of mIsInLeftHandedMode, so frames follow the
// preference even before refreshHandedness has stored it. Without preferences the answer is false,
// that is, right-handed. The editor's engine must exist.
bool leftHandMode(const Editor& editor) {
    const auto preferences = editor.engine()->preferences();
    return preferences && preferences->appearance().leftHandMode;
}

}  // namespace

// The strip's bottom is tied to the top of the safe area, so its height follows the inset by
// itself and is zero where there is no inset. That is why safeAreaInsetsDidChange does not touch
// it.
void EditorLayout::buildTopSafeAreaBackground() {
    const std::shared_ptr<ui::View>& view = mScreen.view();
    auto topBackground = std::make_shared<ui::View>();
    topBackground->setBackgroundColor(theme::colors().layersViewBackground);
    topBackground->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->addSubview(topBackground);
    ui::LayoutConstraint::activate({topBackground->topAnchor().constraint(view->topAnchor()),
                                    topBackground->leftAnchor().constraint(view->leftAnchor()),
                                    topBackground->rightAnchor().constraint(view->rightAnchor()),
                                    topBackground->bottomAnchor().constraint(view->safeAreaLayoutGuide()->topAnchor())});
    // Held weakly, since the view hierarchy keeps the strip alive; updateFullscreenMode locks it
    // before hiding or showing it.
    mTopSafeAreaBackgroundView = topBackground;
}

void EditorLayout::buildFullscreenButton() {
    const std::shared_ptr<ui::View>& view = mScreen.view();
    auto button = Button::make(ui::ButtonType::system, {{0, 0}, {FULLSCREEN_BUTTON_SIZE, FULLSCREEN_BUTTON_SIZE}});
    button->setAccessibilityIdentifier("editor/fullscreen");
    // The image and tint of the normal state, matching mIsInFullScreenMode, which starts false.
    // updateFullscreenMode changes them only when the state flips, so the button and the flag have
    // to start in agreement.
    button->setImage(Icon::features_fullscreen_out.image());
    button->setTintColor(theme::colors().fullScreenInactiveTint);
    // The button is kept by the screen's view, so a strong pointer to the screen in its handler
    // would form a cycle and keep both alive.
    const std::weak_ptr<EditorViewController> weak = mScreen.self();
    button->setOnPress([weak] {
        if (const auto controller = weak.lock()) controller->layout().toggleFullscreen();
    });
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->addSubview(button);
    mFullscreenButton = button;
    // Two rival positions for the button's top, of which one is active at rest. With a top inset
    // of 20 the normal one puts the button at y 24; the full-screen one ignores the inset and puts
    // it at y 4. Both are kept as members so that updateFullscreenMode can swap them.
    mFullscreenButtonDefaultTopConstraint =
        button->topAnchor().constraint(view->safeAreaLayoutGuide()->topAnchor(), EDITOR_FULLSCREEN_BUTTON_INSET);
    mFullscreenButtonFullscreenModeTopConstraint =
        button->topAnchor().constraint(view->topAnchor(), EDITOR_FULLSCREEN_BUTTON_INSET);
    mFullscreenButtonDefaultTopConstraint->setActive(true);
    ui::LayoutConstraint::activate({button->rightAnchor().constraint(view->rightAnchor(), -EDITOR_FULLSCREEN_BUTTON_INSET),
                                    button->widthAnchor().constraintEqualToConstant(FULLSCREEN_BUTTON_SIZE),
                                    button->heightAnchor().constraintEqualToConstant(FULLSCREEN_BUTTON_SIZE)});
}

void EditorLayout::finishLoad() {
    const auto editor = mScreen.editor();
    if (!editor) return;
    // A view too small for the chrome starts in full screen, so that the first fit leaves it out.
    const graphics::Size size = mScreen.view()->bounds().size;
    // The shorter side decides and the limit itself is still large enough: a view of 1024 by 480
    // is forced into full screen, one of 1024 by 500 is not. onWindowSizeChanged repeats this test
    // and has to stay in step with it.
    mNeedsForcedFullscreenMode =
        editor->options().forcedFullscreenModeAllowed && std::min(size.width, size.height) < FORCED_FULLSCREEN_SIZE_LIMIT;
    // Called directly, not through a refresh flag as in onWindowSizeChanged, because the fit on
    // the next line needs the chrome's final state.
    if (mNeedsForcedFullscreenMode) updateFullscreenMode();
    initialCanvasFit();
}

void EditorLayout::installTimelinePanel(const std::shared_ptr<TimelineScreen>& timeline) {
    const std::shared_ptr<ui::View>& view = mScreen.view();
    // A second call replaces the timeline, so the old panel and cover leave the view first;
    // otherwise they would stay stacked under the new ones.
    if (mTimelinePanel) mTimelinePanel->removeFromSuperview();
    if (mTimelineSafeAreaCover) mTimelineSafeAreaCover->removeFromSuperview();
    // The panel slides up from the bottom edge; collapsed, the playback toolbar and at most 20
    // points of the bottom safe area show.
    const double bottomSafeArea = view->safeAreaInsets().bottom;
    SlidingPanelOptions options;
    options.fixedDimension = 200;
    // With a bottom inset of 34 the collapsed panel shows 20 + 50 = 70 points, with an inset of 10
    // it shows 60, and with none just the 50.
    options.collapsedMargin = std::min(bottomSafeArea, 20.0) + 50;
    options.slidingDistance = 150;
    options.slideOutDirection = SlidingDirection::up;
    options.slidingDuration = 0.3;
    options.animationType = SlidingAnimationType::spring(0.8);
    mTimelinePanel = SlidingPanelView::add(view, options);
    mTimelinePanel->setAccessibilityIdentifier("editor/timelinePanel");
    // The usual order of view controller containment: the child is added first, its view is then
    // placed in the panel, and didMoveToParent closes the sequence once the view is in place.
    mScreen.addChild(timeline);
    timeline->view()->setTranslatesAutoresizingMaskIntoConstraints(false);
    mTimelinePanel->addSubview(timeline->view());
    ui::fill(mTimelinePanel, timeline->view());
    timeline->setPanel(mTimelinePanel);
    timeline->didMoveToParent(&mScreen);
    // Added after the panel, so the cover lies above it and hides whatever of it reaches into the
    // bottom safe area. Its height is the inset read at the start of this call, a constant that
    // does not follow later inset changes.
    if (bottomSafeArea > 0) {
        mTimelineSafeAreaCover = std::make_shared<ui::View>();
        mTimelineSafeAreaCover->setBackgroundColor(theme::colors().background_2);
        mTimelineSafeAreaCover->setTranslatesAutoresizingMaskIntoConstraints(false);
        view->addSubview(mTimelineSafeAreaCover);
        ui::LayoutConstraint::activate(
            {mTimelineSafeAreaCover->leftAnchor().constraint(view->leftAnchor()),
             mTimelineSafeAreaCover->rightAnchor().constraint(view->rightAnchor()),
             mTimelineSafeAreaCover->bottomAnchor().constraint(view->bottomAnchor()),
             mTimelineSafeAreaCover->heightAnchor().constraintEqualToConstant(bottomSafeArea)});
    }
}

// Compares the preference with the handedness last applied and does nothing when they agree, so it
// can be called on every refresh. A missing editor or missing preferences count as right-handed.
void EditorLayout::refreshHandedness() {
    const auto editor = mScreen.editor();
    const auto preferences = editor ? editor->engine()->preferences() : nullptr;
    const bool leftHanded = preferences && preferences->appearance().leftHandMode;
    if (leftHanded == mIsInLeftHandedMode) return;
    ++mScreen.refreshCounts().handedness;
    // This can run before the member is updated, because layoutSideToolbars reads the handedness
    // from the preferences itself.
    layoutSideToolbars();
    mIsInLeftHandedMode = leftHanded;
    if (const auto panel = mScreen.panels().layersPanel()) {
        // Starts from the panel's current options so that just the direction changes and its
        // sizes, insets and animation are kept. The directions must match those layersPanelOptions
        // picks when the panel is built.
        SlidingPanelView::Options options = panel->options();
        options.slideOutDirection = leftHanded ? SlidingDirection::right : SlidingDirection::left;
        panel->refresh(options);
        panel->positionTrailingGapFillView(leftHanded);
    }
    updateCanvasLayout(false);
}

void EditorLayout::didLayoutSubviews() {
    const std::weak_ptr<EditorViewController> weak = mScreen.self();
    // The follow-up waits for the next turn of the main queue, when the layout pass is over.
    // Several passes may queue several blocks, but once the first has stored the new size the
    // others find it unchanged and do nothing. The weak pointer covers a screen that is gone by
    // then.
    dispatch::Queue::main().async([weak] {
        const auto controller = weak.lock();
        if (!controller || !controller->isViewLoaded()) return;
        EditorLayout& layout = controller->layout();
        const graphics::Size size = controller->view()->bounds().size;
        if (size != layout.mPreviousViewSize) layout.onWindowSizeChanged();
        layout.mPreviousViewSize = size;
    });
    const graphics::Size size = mScreen.view()->bounds().size;
    // The toolbar frames cannot wait for the queued block, or they would be drawn for a moment at
    // the old size. A separate stored size is needed: sharing one with the block would make the
    // block see no change and skip onWindowSizeChanged.
    if (size != mPreviousSyncViewSize) {
        mPreviousSyncViewSize = size;
        layoutSideToolbars();
    }
    EditorToolbars& toolbars = mScreen.toolbars();
    // Just the first pass fills the side toolbars here; after it, layoutSideToolbars refreshes a
    // toolbar when its height changes. The right toolbar's context is brought up to date before
    // the toolbar is refreshed.
    if (!mInitialized) {
        if (toolbars.leftToolbar()) toolbars.leftToolbar()->refresh();
        if (toolbars.rightToolbar()) {
            toolbars.refreshRightToolbarContext();
            toolbars.rightToolbar()->refresh();
        }
        mInitialized = true;
    }
    if (toolbars.colorButtonToolbar()) toolbars.colorButtonToolbar()->refresh();
}

void EditorLayout::onWindowSizeChanged() {
    const auto editor = mScreen.editor();
    if (!editor) return;
    layoutSideToolbars();
    if (const auto& top = mScreen.toolbars().topToolbar()) top->refresh();
    const graphics::Size size = mScreen.view()->bounds().size;
    const bool needed = editor->options().forcedFullscreenModeAllowed &&
                        std::min(size.width, size.height) < FORCED_FULLSCREEN_SIZE_LIMIT;
    // The need is recorded at once, but the switch is left to the flagged refresh. It is flagged
    // only when the need flips, so resizing from 900 to 700 points on the shorter side flags
    // nothing, while going from 700 to 450 does.
    if (needed != mNeedsForcedFullscreenMode) {
        mNeedsForcedFullscreenMode = needed;
        editor->setNeedsRefresh(RefreshFlags::changeUILayout);
    }
    updateCanvasLayout(false);
    // Posted last, so observers find the toolbars placed and the canvas's visible area already
    // updated.
    editor->notifications().post(WINDOW_SIZE_CHANGED_NOTIFICATION);
}

// The frames set by these calls are computed from the top inset rather than tied to it by
// constraints, so each has to be worked out again.
void EditorLayout::safeAreaInsetsDidChange() {
    layoutSideToolbars();
    if (const auto& top = mScreen.toolbars().topToolbar()) top->refresh();
    positionLayersPanelTop();
    positionBackupReminder();
}

void EditorLayout::layoutSideToolbars() {
    if (!mScreen.isViewLoaded()) return;
    const auto editor = mScreen.editor();
    const bool leftHanded = editor && leftHandMode(*editor);
    const graphics::Size size = mScreen.view()->bounds().size;
    const double top = mScreen.view()->safeAreaInsets().top + TOP_TOOLBAR_HEIGHT;
    // Down to the timeline's top: the panel covers what lies below it.
    const auto timeline = mScreen.timeline();
    // timelineTop is subtracted as a distance from the bottom edge. In a view 800 high with top at
    // 70 and a timeline top of 50, the toolbars get 680 points. The clamp keeps a very low view
    // from producing a negative height.
    const double height = std::max(0.0, size.height - top - (timeline ? timeline->timelineTop() : 0));
    const double offset = mIsInFullScreenMode ? FULLSCREEN_TOOLBAR_OFFSET : 0;
    const graphics::Rect left{{-offset, top}, {TOOLBAR_WIDTH, height}};
    const graphics::Rect right{{size.width - TOOLBAR_WIDTH + offset, top}, {TOOLBAR_WIDTH, height}};
    const EditorToolbars& toolbars = mScreen.toolbars();
    // Handedness swaps the frames, not the toolbars: the left toolbar keeps its items and moves to
    // the right edge for a left-handed user.
    for (const auto& [toolbar, frame] : {std::pair{toolbars.leftToolbar(), leftHanded ? right : left},
                                         std::pair{toolbars.rightToolbar(), leftHanded ? left : right}}) {
        if (!toolbar) continue;
        // Compared before setFrame overwrites the old frame. Only a new height leads to a refresh;
        // a toolbar that merely moves sideways, as when full screen toggles, keeps its contents.
        const bool resized = toolbar->view()->frame().size.height != frame.size.height;
        toolbar->view()->setFrame(frame);
        if (resized) toolbar->refresh();
    }
}

// The count goes up for each call, even when there is no panel to place.
void EditorLayout::positionLayersPanelTop() {
    ++mScreen.refreshCounts().layersPanelTop;
    const auto panel = mScreen.panels().layersPanel();
    if (!panel || !mScreen.isViewLoaded()) return;
    double top = mScreen.view()->safeAreaInsets().top + TOP_TOOLBAR_HEIGHT;
    const auto editor = mScreen.editor();
    const std::shared_ptr<EditorTopToolbar>& topToolbar = mScreen.toolbars().topToolbar();
    // For right-handed users an expanded, visible second row of the top toolbar pushes the panel
    // down by one more toolbar height. For left-handed users the panel sits on the other side and
    // keeps the plain top.
    if (topToolbar && !(editor && leftHandMode(*editor)))
        if (const auto expanding = topToolbar->expandingToolbar(); expanding && !expanding->isHidden() && expanding->isExpanded())
            top += TOP_TOOLBAR_HEIGHT;
    panel->setLeadingInset(top);
}

void EditorLayout::positionBackupReminder() {
    const auto reminder = mScreen.backupReminderView.lock();
    if (!reminder) return;
    graphics::Point origin{60, mScreen.view()->safeAreaInsets().top + TOP_TOOLBAR_HEIGHT + 10};
    // Visible breadcrumbs take over from the toolbar as the reference: with their frame at y 100
    // the reminder goes to y 148. The x of 60 is the same in both cases.
    if (const auto crumbs = mScreen.breadCrumbsView.lock(); crumbs && !crumbs->isHidden())
        origin = {60, crumbs->frame().origin.y + 38 + 10};
    reminder->setFrame({origin, reminder->frame().size});
}

void EditorLayout::updateFullscreenMode() {
    // Either reason is enough. A user who asked for full screen in a small window stays in it when
    // the window grows, because the request outlives the forced need.
    const bool target = mUserRequestedFullscreenMode || mNeedsForcedFullscreenMode;
    if (target == mIsInFullScreenMode) return;
    ++mScreen.refreshCounts().fullScreen;
    // Set before layoutSideToolbars, which reads it to decide whether the toolbars are pushed out.
    mIsInFullScreenMode = target;
    if (const auto button = mFullscreenButton.lock()) {
        button->setImage((target ? Icon::features_fullscreen_in : Icon::features_fullscreen_out).image());
        button->setTintColor(target ? theme::colors().fullScreenActiveTint : theme::colors().fullScreenInactiveTint);
        button->setBackgroundColor(target ? std::optional(theme::colors().fullScreenActiveBGColor) : std::nullopt);
        button->layer().setCornerRadius(target ? theme::fullScreenActiveCornerRadius : 0);
        mFullscreenButtonDefaultTopConstraint->setActive(!target);
        mFullscreenButtonFullscreenModeTopConstraint->setActive(target);
    }
    layoutSideToolbars();
    if (const auto& top = mScreen.toolbars().topToolbar()) top->setHidden(target);
    if (const auto reminder = mScreen.backupReminderView.lock()) reminder->setHidden(target);
    if (const auto panel = mScreen.panels().layersPanel()) panel->setHidden(target);
    if (mTimelinePanel) mTimelinePanel->setHidden(target);
    if (mTimelineSafeAreaCover) mTimelineSafeAreaCover->setHidden(target);
    if (const auto timeline = mScreen.timeline(); timeline && timeline->isViewLoaded()) timeline->view()->setHidden(target);
    if (const auto background = mTopSafeAreaBackgroundView.lock()) background->setHidden(target);
    // Made transparent instead of hidden, so isHidden() keeps its own meaning and
    // positionBackupReminder goes on placing the reminder below the breadcrumbs.
    if (const auto crumbs = mScreen.breadCrumbsView.lock()) crumbs->setAlpha(target ? 0 : 1);
    Alert::notifications().post(Popover::REQUEST_DISMISS_NOTIFICATION);
    // Comes last, when the chrome is in its new state, so the visible rectangle is asked for that
    // state.
    updateCanvasLayout(true);
}

void EditorLayout::toggleFullscreen() {
    const auto editor = mScreen.editor();
    if (!editor) return;
    if (mNeedsForcedFullscreenMode) {
        auto alert = ui::AlertController::make(localized("alert.info.forced_fullscreen.title"),
                                               localized("alert.info.forced_fullscreen.message"),
                                               ui::AlertControllerStyle::alert);
        alert->addAction({localized("alert.ok"), ui::AlertActionStyle::cancel, {}});
        Alert::present(alert, mScreen, true);
        return;
    }
    // Records the request and flags a refresh, nothing more; the screen changes when
    // updateFullscreenMode next runs.
    mUserRequestedFullscreenMode = !mUserRequestedFullscreenMode;
    editor->setNeedsRefresh(RefreshFlags::changeUILayout);
}

void EditorLayout::initialCanvasFit() {
    const auto editor = mScreen.editor();
    if (!editor) return;
    Canvas& canvas = *editor->canvas();
    const Rect visible = mScreen.visibleCanvasRect(false, false);
    setVisibleCanvasArea(*editor, visible);
    canvas.setVisibleArea(visible);
    updateTransformToFit(*editor);
    const Transform& current = canvas.worldFlipToCanvasTransform();
    // A canvas that is already moved, scaled or rotated keeps its transform; only an untouched one
    // is fitted, and only if the editor's options allow it. The visible area and the fit above are
    // updated in both cases.
    const bool identity = current.position == Float2{0, 0} && current.scale == Float2{1, 1} && current.rotation == 0;
    if (!identity || !editor->options().autoFitCanvas) return;
    Transform fitted = current;
    fitted.position = transformToFit(*editor).position;
    fitted.scale = transformToFit(*editor).scale;
    // A fit without a positive scale, as could come from an area with no room, would collapse the
    // canvas. If either axis is zero or negative, both take the smallest scale the canvas allows.
    if (fitted.scale.x <= 0 || fitted.scale.y <= 0) {
        const float minScale = canvas.transformLimits().minScale;
        fitted.scale = {minScale, minScale};
    }
    canvas.setWorldFlipToCanvas(fitted, false, 0);
    canvas.setRefreshGizmosOnNextRender(true);
    canvas.setNeedsRender(std::nullopt, true, true);
}

void EditorLayout::updateCanvasLayout(bool animated) {
    const auto editor = mScreen.editor();
    if (!editor || !mScreen.isViewLoaded()) return;
    Canvas& canvas = *editor->canvas();
    // Has to be asked before the visible area changes: it tells whether the canvas sat at the old
    // fit. Asked after updateTransformToFit, it would compare with the new fit, and a canvas that
    // should follow the chrome would be taken for one the user had moved.
    const bool nearFit = isCanvasCloseToFit(*editor);
    const Rect visible = mScreen.visibleCanvasRect(false, false);
    setVisibleCanvasArea(*editor, visible);
    canvas.setVisibleArea(visible);
    updateTransformToFit(*editor);
    const auto& pencil = canvas.pencilInputRecognizer();
    // Any state but possible means a pencil gesture is under way; moving the canvas then would
    // shift the drawing under the stroke.
    const bool stroking = pencil && pencil->isEnabled() && pencil->state() != ui::GestureRecognizer::State::possible;
    if (stroking || !nearFit || visible.size.x <= 300) return;
    if (editor->options().autoFitCanvas) {
        // Starts from the current transform, so the rotation is kept while position and scale are
        // replaced.
        Transform fitted = canvas.worldFlipToCanvasTransform();
        fitted.position = transformToFit(*editor).position;
        fitted.scale = transformToFit(*editor).scale;
        canvas.setWorldFlipToCanvas(fitted, animated, float(CANVAS_FIT_ANIMATION));
    }
    canvas.setNeedsRender(std::nullopt, true, true);
}

}  // namespace pemlark
