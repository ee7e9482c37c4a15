#pragma once
// The editor screen's layout: the side toolbars' frames beside the top toolbar and above the
// timeline, the layers panel's top, the backup reminder's place, the handedness, full screen
// (the user's request, the need of a small view, the button and its two top constraints, the
// chrome hidden) and the canvas's fit to the part the chrome leaves. It also holds the views
// that only the layout places: the top safe area's background and the timeline's panel with the
// cover of the bottom safe area under it. Owned by its screen, which outlives it; main thread
// only. The three roles call one way: the layout reads and places the toolbars and the panels,
// the toolbars' items drive the panels, and the panels call neither.
#include "engine/core/Theme+Metrics.hpp"
#include "platform/graphics/Geometry.hpp"

#include <memory>

namespace pemlark {

class Button;
class EditorViewController;
class SlidingPanelView;
class TimelineScreen;

namespace ui {
class LayoutConstraint;
class View;
}

class EditorLayout final {
public:
    static constexpr double TOOLBAR_WIDTH = theme::TOOLBAR_HEIGHT;
    static constexpr double TOP_TOOLBAR_HEIGHT = theme::TOOLBAR_HEIGHT;
    static constexpr double LAYERS_PANEL_WIDTH = 300;
    static constexpr double COLLAPSED_TIMELINE_HEIGHT = 50;  // its playback row
    static constexpr double CANVAS_FIT_ANIMATION = 0.12;  // seconds

    explicit EditorLayout(EditorViewController& screen) : mScreen(screen) {}

    // At load: the top safe area's background (below every other view), the handedness of the
    // preferences, the full-screen button; last, full screen when the view is too small, then
    // the first fit of the canvas.
    void buildTopSafeAreaBackground();
    void setLeftHandedAtLoad(bool leftHanded) { mIsInLeftHandedMode = leftHanded; }
    void buildFullscreenButton();
    void finishLoad();
    // Replaces the timeline's panel and its cover with those of the timeline, which becomes the
    // screen's child.
    void installTimelinePanel(const std::shared_ptr<TimelineScreen>& timeline);

    // The screen's layout passes and their follow-up once the size settled.
    void didLayoutSubviews();
    void safeAreaInsetsDidChange();
    void onWindowSizeChanged();
    void layoutSideToolbars();
    void positionLayersPanelTop();
    void positionBackupReminder();
    // Takes the handedness of the preferences: the side toolbars swap and the layers panel
    // slides out of the other side; then the canvas re-fits (animated).
    void refreshHandedness();
    // Re-fits the canvas when it sits at the fit, no stroke runs and the visible width exceeds 300.
    void updateCanvasLayout(bool animated);

    // Full screen: the user's request, the need of a small view, the state shown.
    [[nodiscard]] bool isInFullScreenMode() const { return mIsInFullScreenMode; }
    [[nodiscard]] bool userRequestedFullscreenMode() const { return mUserRequestedFullscreenMode; }
    [[nodiscard]] bool needsForcedFullscreenMode() const { return mNeedsForcedFullscreenMode; }
    [[nodiscard]] bool isInLeftHandedMode() const { return mIsInLeftHandedMode; }
    // The forced-full-screen alert while the user may not leave, else flips the user's request.
    void toggleFullscreen();
    // The full-screen state the user's request and the forced need ask for.
    void updateFullscreenMode();

private:
    void initialCanvasFit();

    EditorViewController& mScreen;
    std::weak_ptr<ui::View> mTopSafeAreaBackgroundView;
    std::shared_ptr<SlidingPanelView> mTimelinePanel;
    std::shared_ptr<ui::View> mTimelineSafeAreaCover;
    std::weak_ptr<Button> mFullscreenButton;
    std::shared_ptr<ui::LayoutConstraint> mFullscreenButtonDefaultTopConstraint;
    std::shared_ptr<ui::LayoutConstraint> mFullscreenButtonFullscreenModeTopConstraint;
    bool mIsInFullScreenMode = false;
    bool mUserRequestedFullscreenMode = false;
    bool mNeedsForcedFullscreenMode = false;
    bool mIsInLeftHandedMode = false;
    bool mInitialized = false;
    graphics::Size mPreviousSyncViewSize, mPreviousViewSize;
};

}  // namespace pemlark
