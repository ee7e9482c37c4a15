// EditorViewController: layout passes, the side toolbars' frames, full screen and the canvas fit.
#include "engine/ui/editor/EditorViewController.hpp"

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
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/toolbar/ExpandingToolbar.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/toolkit/views/BreadCrumbsView.hpp"
#include "engine/ui/editor/EditorTopToolbar.hpp"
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

// Distance both side toolbars are pushed outward in full screen. layoutSideToolbars adds it to the
// right frame's x and negates it for the left one, so the left frame starts at x = -100.
constexpr double FULLSCREEN_TOOLBAR_OFFSET = 100;

// Reads the preference itself; an engine without preferences counts as right-handed.
bool leftHandMode(const Editor& editor) {
    const auto preferences = editor.engine()->preferences();
    return preferences && preferences->appearance().leftHandMode;
}

}  // namespace

// Reacts to a size change in two stages. The side toolbars are framed within this pass, tracked by
// mPreviousSyncViewSize; the heavier work in onWindowSizeChanged waits for the main queue, tracked
// by mPreviousViewSize. Each stage needs its own remembered size, or the first would hide the
// change from the second.
void EditorViewController::viewDidLayoutSubviews() {
    EditorScreen::viewDidLayoutSubviews();
    const std::weak_ptr<EditorViewController> weak = self();
    dispatch::Queue::main().async([weak] {
        const auto controller = weak.lock();
        if (!controller || !controller->isViewLoaded()) return;
        // Read again when the block runs, not captured. If several passes queue blocks before the
        // first one runs, that one handles the final size and the others find nothing changed.
        const graphics::Size size = controller->view()->bounds().size;
        if (size != controller->mPreviousViewSize) controller->onWindowSizeChanged();
        controller->mPreviousViewSize = size;
    });
    const graphics::Size size = view()->bounds().size;
    if (size != mPreviousSyncViewSize) {
        mPreviousSyncViewSize = size;
        layoutSideToolbars();
    }
    // The first pass refreshes both side toolbars once, after their frames have been set above;
    // later refreshes come from elsewhere, such as a height change in layoutSideToolbars.
    if (!mInitialized) {
        if (mLeftToolbar) mLeftToolbar->refresh();
        if (mRightToolbar) {
            refreshRightToolbarContext();
            mRightToolbar->refresh();
        }
        mInitialized = true;
    }
    if (mColorButtonToolbar) mColorButtonToolbar->refresh();
}

// Forced full screen depends on the shorter side, so rotating a window doesn't alter the answer.
// Here only the flag is set and a layout refresh requested; updateFullscreenMode combines the flag
// with the user's own wish.
void EditorViewController::onWindowSizeChanged() {
    const auto editor = mEditor.lock();
    if (!editor) return;
    layoutSideToolbars();
    if (mTopToolbar) mTopToolbar->refresh();
    const graphics::Size size = view()->bounds().size;
    const bool needed = editor->options().forcedFullscreenModeAllowed &&
                        std::min(size.width, size.height) < forcedFullscreenSizeLimit;
    if (needed != mNeedsForcedFullscreenMode) {
        mNeedsForcedFullscreenMode = needed;
        editor->setNeedsRefresh(RefreshFlags::changeUILayout);
    }
    updateCanvasLayout(false);
    editor->notifications().post(WINDOW_SIZE_CHANGED_NOTIFICATION);
}

void EditorViewController::viewSafeAreaInsetsDidChange() {
    EditorScreen::viewSafeAreaInsetsDidChange();
    layoutSideToolbars();
    if (mTopToolbar) mTopToolbar->refresh();
    positionLayersPanelTop();
    positionBackupReminder();
}

// Computes both frames from scratch, so it can be called at any time after the view has loaded.
// Left-handed mode swaps which toolbar gets which frame; the toolbar members keep their identity,
// so mLeftToolbar then stands on the right.
void EditorViewController::layoutSideToolbars() {
    if (!isViewLoaded()) return;
    const auto editor = mEditor.lock();
    const bool leftHanded = editor && leftHandMode(*editor);
    const graphics::Size size = view()->bounds().size;
    const double top = view()->safeAreaInsets().top + TOP_TOOLBAR_HEIGHT;
    // Down to the timeline's top: the panel covers what lies below it.
    const auto timeline = mTimeline.lock();
    // Clamped at zero for windows too short to hold the bars. With a height of 800, a top of 70
    // and a timeline top of 200, the toolbars get 530.
    const double height = std::max(0.0, size.height - top - (timeline ? timeline->timelineTop() : 0));
    const double offset = mIsInFullScreenMode ? FULLSCREEN_TOOLBAR_OFFSET : 0;
    const graphics::Rect left{{-offset, top}, {TOOLBAR_WIDTH, height}};
    const graphics::Rect right{{size.width - TOOLBAR_WIDTH + offset, top}, {TOOLBAR_WIDTH, height}};
    for (const auto& [toolbar, frame] : {std::pair{mLeftToolbar, leftHanded ? right : left},
                                         std::pair{mRightToolbar, leftHanded ? left : right}}) {
        if (!toolbar) continue;
        // Has to be compared before setFrame overwrites the old height. A toolbar that merely
        // moves sideways, as on entering full screen, isn't refreshed.
        const bool resized = toolbar->view()->frame().size.height != frame.size.height;
        toolbar->view()->setFrame(frame);
        if (resized) toolbar->refresh();
    }
}

// An expanded option bar takes one more toolbar height from the panel's top, but only in
// right-handed mode, where the panel lies on the same side as that bar.
void EditorViewController::positionLayersPanelTop() {
    ++mRefreshCounts.layersPanelTop;
    const auto panel = layersPanel();
    if (!panel || !isViewLoaded()) return;
    double top = view()->safeAreaInsets().top + TOP_TOOLBAR_HEIGHT;
    const auto editor = mEditor.lock();
    if (mTopToolbar && !(editor && leftHandMode(*editor)))
        if (const auto expanding = mTopToolbar->expandingToolbar(); expanding && !expanding->isHidden() && expanding->isExpanded())
            top += TOP_TOOLBAR_HEIGHT;
    panel->setLeadingInset(top);
}

void EditorViewController::positionBackupReminder() {
    const auto reminder = backupReminderView.lock();
    if (!reminder) return;
    graphics::Point origin{60, view()->safeAreaInsets().top + TOP_TOOLBAR_HEIGHT + 10};
    // Visible breadcrumbs push the reminder down: with crumbs at y = 70 it starts at 70 + 38 + 10
    // = 118.
    if (const auto crumbs = breadCrumbsView.lock(); crumbs && !crumbs->isHidden())
        origin = {60, crumbs->frame().origin.y + 38 + 10};
    reminder->setFrame({origin, reminder->frame().size});
}

ui::EdgeInsets EditorViewController::colorPickerPopoverMargins() const {
    ui::EdgeInsets margins;
    margins.top = mTopToolbar ? mTopToolbar->frame().origin.y + TOP_TOOLBAR_HEIGHT + 10 : 10;
    margins.left = mLeftToolbar ? mLeftToolbar->view()->frame().size.width : 0;
    margins.right = mRightToolbar ? mRightToolbar->view()->frame().size.width : 0;
    margins.bottom = 20;
    // The widths were read by toolbar member, and left-handed mode puts those members on opposite
    // sides, so the margins change places as well.
    if (mIsInLeftHandedMode) std::swap(margins.left, margins.right);
    return margins;
}

// Applies the mode when the user asked for it or the window forces it. The two wishes are stored
// apart, so when a window grows and the forced flag clears, a full screen chosen by the user
// stays. An unchanged target returns early and leaves the views and popovers alone.
void EditorViewController::updateFullscreenMode() {
    const bool target = mUserRequestedFullscreenMode || mNeedsForcedFullscreenMode;
    if (target == mIsInFullScreenMode) return;
    ++mRefreshCounts.fullScreen;
    // Set before the layout calls below, because layoutSideToolbars and visibleCanvasRect read it.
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
    if (mTopToolbar) mTopToolbar->setHidden(target);
    if (const auto reminder = backupReminderView.lock()) reminder->setHidden(target);
    if (const auto panel = layersPanel()) panel->setHidden(target);
    if (mTimelinePanel) mTimelinePanel->setHidden(target);
    if (mTimelineSafeAreaCover) mTimelineSafeAreaCover->setHidden(target);
    if (const auto timeline = mTimeline.lock(); timeline && timeline->isViewLoaded()) timeline->view()->setHidden(target);
    if (const auto background = mTopSafeAreaBackgroundView.lock()) background->setHidden(target);
    if (const auto crumbs = breadCrumbsView.lock()) crumbs->setAlpha(target ? 0 : 1);
    Alert::notifications().post(Popover::REQUEST_DISMISS_NOTIFICATION);
    // Comes last because the visible area is measured from the views changed above. On leaving
    // full screen, a timeline still hidden at this point would be counted as 50 high instead of
    // its real height.
    updateCanvasLayout(true);
}

void EditorViewController::toggleFullscreen() {
    const auto editor = mEditor.lock();
    if (!editor) return;
    // While the mode is forced the button only explains why; the user's stored wish is left as it
    // was.
    if (mNeedsForcedFullscreenMode) {
        auto alert = ui::AlertController::make(localized("alert.info.forced_fullscreen.title"),
                                               localized("alert.info.forced_fullscreen.message"),
                                               ui::AlertControllerStyle::alert);
        alert->addAction({localized("alert.ok"), ui::AlertActionStyle::cancel, {}});
        Alert::present(alert, *this, true);
        return;
    }
    mUserRequestedFullscreenMode = !mUserRequestedFullscreenMode;
    editor->setNeedsRefresh(RefreshFlags::changeUILayout);
}

// The part of the canvas left free by the bars and panels, in points or in render pixels. The
// insets are measured in points and multiplied by s, which is 1 for points and the content scale
// for pixels. Without a canvas the result is an empty rectangle.
Rect EditorViewController::visibleCanvasRect(bool inPoints, bool includingKeyboard) const {
    const auto editor = mEditor.lock();
    const auto canvas = editor ? editor->canvas() : nullptr;
    if (!canvas) return {};
    const double contentScale = canvas->view() ? canvas->view()->contentScaleFactor() : 1;
    const double s = inPoints ? 1 : contentScale;
    double left = 0, right = 0, top = 0, bottom = 0;
    if (!mIsInFullScreenMode) {
        left = mLeftToolbar ? s * mLeftToolbar->view()->frame().size.width : 0;
        if (mRightToolbar) {
            right = s * mRightToolbar->view()->frame().size.width;
            // Added once even when the layer list and the inspector are both open.
            if (layersContainerExpanded() || propertiesContainerExpanded()) right += s * LAYERS_PANEL_WIDTH;
        }
        top = mTopToolbar ? s * (mTopToolbar->frame().origin.y + TOP_TOOLBAR_HEIGHT) : 0;
        const std::shared_ptr<ui::Window> window = viewIfLoaded() ? viewIfLoaded()->window() : nullptr;
        if (editor->options().ownedByAnimationEditor && window) {
            const auto timeline = mTimeline.lock();
            // A timeline that is missing, hidden or at most 50 high still reserves 50. The safe
            // area adds no more than 20: with an inset of 34, a timeline of 200 and s = 2, the
            // bottom becomes 2 * 20 + 2 * 200 = 440.
            const double timelineHeight = timeline && timeline->isViewLoaded() && !timeline->view()->isHidden() &&
                                                  timeline->view()->frame().size.height > 50
                                              ? timeline->view()->frame().size.height
                                              : 50;
            bottom = s * std::min(window->safeAreaInsets().bottom, 20.0) + s * timelineHeight;
        }
        if (mIsInLeftHandedMode) std::swap(left, right);
    }
    if (includingKeyboard) {
        const auto keyboardView = std::dynamic_pointer_cast<BaseKeyboardOffsetView>(viewIfLoaded());
        // The larger value wins, not the sum, since the keyboard covers the bars beneath it: 70 of
        // bars and 300 of keyboard give 300.
        if (keyboardView) bottom = std::max(bottom, s * keyboardView->visibleKeyboardHeight);
    }
    const IntRect size = canvas->renderSize();
    Float2 extent{float(size.size.x), float(size.size.y)};
    // The render size is in pixels, so for points it is divided by the content scale: 2000 pixels
    // at scale 2 are 1000 points.
    if (inPoints && contentScale > 0) extent = extent * float(1 / contentScale);
    const float width = std::max(0.0f, extent.x - float(left + right));
    const float height = std::max(0.0f, extent.y - float(top + bottom));
    return Rect(Float2{float(left), float(top)}, Float2{width, height});
}

// Places the canvas for the first time. The visible area is stored before the fitting transform is
// updated, as in updateCanvasLayout. Only an exact identity transform counts as not yet placed;
// any other position, scale or rotation is kept.
void EditorViewController::initialCanvasFit() {
    const auto editor = mEditor.lock();
    if (!editor) return;
    Canvas& canvas = *editor->canvas();
    const Rect visible = visibleCanvasRect(false, false);
    setVisibleCanvasArea(*editor, visible);
    canvas.setVisibleArea(visible);
    updateTransformToFit(*editor);
    const Transform& current = canvas.worldFlipToCanvasTransform();
    const bool identity = current.position == Float2{0, 0} && current.scale == Float2{1, 1} && current.rotation == 0;
    if (!identity || !editor->options().autoFitCanvas) return;
    Transform fitted = current;
    fitted.position = transformToFit(*editor).position;
    fitted.scale = transformToFit(*editor).scale;
    // A fit without a positive scale, as could follow from a visible area of zero size, is
    // replaced by the smallest scale the canvas allows.
    if (fitted.scale.x <= 0 || fitted.scale.y <= 0) {
        const float minScale = canvas.transformLimits().minScale;
        fitted.scale = {minScale, minScale};
    }
    canvas.setWorldFlipToCanvas(fitted, false, 0);
    canvas.setRefreshGizmosOnNextRender(true);
    canvas.setNeedsRender(std::nullopt, true, true);
}

void EditorViewController::updateCanvasLayout(bool animated) {
    const auto editor = mEditor.lock();
    if (!editor || !isViewLoaded()) return;
    Canvas& canvas = *editor->canvas();
    // Asked before the visible area and the fit are updated below. Afterwards the canvas would be
    // compared with the new fit, and one that had been fitted until now could look as if the user
    // had moved it.
    const bool nearFit = isCanvasCloseToFit(*editor);
    const Rect visible = visibleCanvasRect(false, false);
    setVisibleCanvasArea(*editor, visible);
    canvas.setVisibleArea(visible);
    updateTransformToFit(*editor);
    const auto& pencil = canvas.pencilInputRecognizer();
    const bool stroking = pencil && pencil->isEnabled() && pencil->state() != ui::GestureRecognizer::State::possible;
    // The transform stays put during a pencil stroke, when the user has moved away from the fit,
    // or when 300 pixels or less remain in width. The visible area has been updated by then in all
    // these cases.
    if (stroking || !nearFit || visible.size.x <= 300) return;
    if (editor->options().autoFitCanvas) {
        // Starts from the current transform, so the rotation survives; position and scale are
        // taken from the fit.
        Transform fitted = canvas.worldFlipToCanvasTransform();
        fitted.position = transformToFit(*editor).position;
        fitted.scale = transformToFit(*editor).scale;
        canvas.setWorldFlipToCanvas(fitted, animated, float(CANVAS_FIT_ANIMATION));
    }
    canvas.setNeedsRender(std::nullopt, true, true);
}

}  // namespace pemlark
