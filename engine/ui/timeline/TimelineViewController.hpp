#pragma once
// The timeline panel under the canvas: the playback toolbar on top, the layer column on the left,
// the frame-number ruler above the rows, the rows of drawings and exposure bars laid out by the
// timeline layout, the selected-frame indicator and the contents toolbar at the bottom. Each
// gesture that changes the clip goes through the animation editor's named commands; selection and
// zoom are written to the project's edit state and the clip's timeline state. Made by the editor
// screen's timeline factory for an animation editor, which keeps it while the project is open; it
// holds the editor and its sliding panel weakly. Main thread only.
//
// The controller keeps the panel, the rows' model (the flattened layer tree and the keyframe
// rows) and what each refresh rebuilds; its parts, each owned here, are the rows' data source and
// their drag and drop, the taps and gestures, the ruler's side, the layer column, the toolbars and
// the actions popovers of frames, layers and property rows.
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/toolhost/TimelineScreen.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/ui/layers/LayerRowActions.hpp"
#include "engine/ui/timeline/TimelineRowGeometry.hpp"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

namespace ui {
class LayoutConstraint;
class View;
}  // namespace ui
class AnimationEditor;
class BaseLayer;
class CollectionViewPro;
class FrameNumbersView;
struct KeyframeUIState;
class LayerCell;
class LayersView;
class ScreensEngine;
class SelectedFrameIndicator;
class SlidingPanelView;
class ThemeRefreshing;
class TimelineDataSource;
class TimelineDragAndDrop;
class TimelineFrameActions;
class TimelineLayerActions;
class TimelineLayerColumn;
class TimelinePropertyActions;
class TimelineRuler;
class TimelineTaps;
class TimelineToolbars;

// What one refresh does, decided from its reasons and the panel's state.
struct TimelineRefreshPlan {
    bool zoom = false;
    bool animateRows = false;
    bool arrangePlaybackToolbar = false;
    bool refreshPlaybackToolbar = false;
    bool rebuild = false;
    bool reload = false;
    bool refreshHeight = false;
    bool openTransformHierarchy = false;
    bool syncSecondarySelection = false;
    bool operator==(const TimelineRefreshPlan&) const = default;
};
struct TimelineRefreshContext {
    bool keyframeMode = false;
    bool expanded = false;
    bool insetChanged = false;
    bool isRetiming = false;
    bool transformToolSelected = false;
    bool transformHierarchyOpen = false;
};
[[nodiscard]] TimelineRefreshPlan planTimelineRefresh(RefreshFlags flags, const TimelineRefreshContext& context);

// How often the panel refreshed, how often the rows and the layer column were reloaded in full (a
// frame change alone moves only what shows the frame), and the last refresh's plan.
struct TimelineRefreshStats {
    int64_t refreshes = 0;
    int64_t rowsReloads = 0;
    TimelineRefreshPlan lastPlan;
};

// The panel's views, once loaded; the controller's view holds them.
struct TimelineViews {
    std::weak_ptr<LayersView> layerColumn;
    std::weak_ptr<FrameNumbersView> ruler;
    std::weak_ptr<ui::LayoutConstraint> rulerHeight;
    std::weak_ptr<CollectionViewPro> rows;
    std::weak_ptr<SelectedFrameIndicator> selectedFrameIndicator;
    std::shared_ptr<ui::View> layerColumnToolbar;
};

// The panel opens expanded as it first appears where the editor screen is at least this tall
// (points): the rows show, and the canvas keeps most of the screen.
inline constexpr double TIMELINE_MINIMUM_EDITOR_HEIGHT_FOR_OPEN_ROWS = 700;

// Registers the view for the theme's change notification; the bag keeps the registration.
void observeThemeChanges(const std::shared_ptr<ThemeRefreshing>& view, AutoremovedObservers& observations);

class TimelineViewController;
// The rows' left inset (the rows' content inset; the discrete inset before they load), without
// the row geometry's walk over the rows.
[[nodiscard]] double timelineLeftInset(const TimelineViewController& timeline);

class TimelineViewController final : public TimelineScreen, public LayerCellConfigurationDelegate {
public:
    TimelineViewController();
    ~TimelineViewController() override;

    void inject(std::weak_ptr<AnimationEditor> editor, std::weak_ptr<SlidingPanelView> panel,
                std::weak_ptr<ScreensEngine> engine);
    [[nodiscard]] std::shared_ptr<AnimationEditor> editor() const { return mEditor.lock(); }
    [[nodiscard]] std::shared_ptr<ScreensEngine> screensEngine() const { return mEngine.lock(); }
    [[nodiscard]] std::shared_ptr<TimelineViewController> self();
    void setPanel(const std::shared_ptr<SlidingPanelView>& slidingPanel) override { mPanel = slidingPanel; }
    [[nodiscard]] std::shared_ptr<SlidingPanelView> panel() const { return mPanel.lock(); }

    // --- Panel ------------------------------------------------------------------------------
    [[nodiscard]] double timelineTop() const override;
    [[nodiscard]] double collapsedTimelineTop() const;
    void expandTimeline();
    void collapseTimeline();
    void toggleTimeline() override;
    [[nodiscard]] bool isExpanded() const;
    void refreshTimelineHeight();
    [[nodiscard]] double computeTimelineHeight() const;

    // --- Rows ---------------------------------------------------------------------------------
    // The rows' flattened layer tree, and their keyframe rows in keyframe mode (none in
    // frame-by-frame mode); both are rebuilt by the refreshes that change what the rows show.
    [[nodiscard]] const std::shared_ptr<FlattenedHierarchy>& layerHierarchy() const { return mLayerHierarchy; }
    [[nodiscard]] const std::shared_ptr<KeyframeUIState>& keyframeState() const { return mKeyframeState; }
    [[nodiscard]] bool keyframeMode() const;
    [[nodiscard]] double singleFrameWidth() const;
    // The rows' layers and heights, inset and frame width now.
    [[nodiscard]] TimelineRowGeometry rowGeometry() const;
    [[nodiscard]] std::shared_ptr<BaseLayer> layerAtRow(int64_t row) const;
    void bringSelectionToFront();

    // --- Refresh ---------------------------------------------------------------------------
    void refresh(RefreshFlags flags) override;
    void setNeedsRefresh(std::initializer_list<RefreshFlags> reasons) const;
    [[nodiscard]] const TimelineRefreshStats& refreshStats() const { return mStats; }

    // --- Views and parts ----------------------------------------------------------------------
    [[nodiscard]] const TimelineViews& views() const { return mViews; }
    [[nodiscard]] std::shared_ptr<CollectionViewPro> rows() const { return mViews.rows.lock(); }
    [[nodiscard]] TimelineDragAndDrop& dragAndDrop() const { return *mDragAndDrop; }
    [[nodiscard]] TimelineTaps& taps() const { return *mTaps; }
    [[nodiscard]] TimelineRuler& ruler() const { return *mRuler; }
    [[nodiscard]] TimelineLayerColumn& layerColumn() const { return *mLayerColumn; }
    [[nodiscard]] TimelineToolbars& toolbars() const { return *mToolbars; }
    [[nodiscard]] TimelineFrameActions& frameActions() const { return *mFrameActions; }
    [[nodiscard]] TimelineLayerActions& layerActions() const { return *mLayerActions; }
    [[nodiscard]] TimelinePropertyActions& propertyActions() const { return *mPropertyActions; }
    // LayerCellConfigurationDelegate: fills a layer row's cell as the layer column does; the
    // editor screen fills its timeline rows with it.
    void configure(LayersView& list, LayerCell& cell, const GUID& layerId) override;

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    // Once the editor screen has its size after the first appearance: the rows open where it is
    // tall enough. A clip's timeline appears inside a screen already shown, before its layout.
    void openRowsWhereTall();

    std::weak_ptr<AnimationEditor> mEditor;
    std::weak_ptr<SlidingPanelView> mPanel;
    std::weak_ptr<ScreensEngine> mEngine;
    std::shared_ptr<FlattenedHierarchy> mLayerHierarchy;
    std::shared_ptr<KeyframeUIState> mKeyframeState;
    TimelineViews mViews;
    TimelineRefreshStats mStats;
    bool mHasPerformedInitialScrollToFrame = false;
    graphics::Size mLastLayoutSize;
    bool mHasAppeared = false;
    bool mRowsChecked = false;  // whether the rows were opened or left closed for the screen's size
    std::shared_ptr<TimelineDataSource> mDataSource;
    std::shared_ptr<TimelineDragAndDrop> mDragAndDrop;
    std::shared_ptr<TimelineTaps> mTaps;
    std::shared_ptr<TimelineRuler> mRuler;
    std::shared_ptr<TimelineLayerColumn> mLayerColumn;
    std::shared_ptr<TimelineToolbars> mToolbars;
    std::shared_ptr<TimelineFrameActions> mFrameActions;
    std::shared_ptr<TimelineLayerActions> mLayerActions;
    std::shared_ptr<TimelinePropertyActions> mPropertyActions;
};

}  // namespace pemlark
