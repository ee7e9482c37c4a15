#pragma once
// The full-screen editor of one brush: a tab column and an inspector of the brush's settings
// (TabbedViewController), Done, Cancel and Clear over the inspector, a pad to draw on with the
// brush as edited, and under the dual-brush tab a selector of the primary and the dual brush.
// Every edit is written into the captured brush resource at once; Cancel writes back the copies
// taken when the screen loaded. Three layouts by width: regular, compact tab column below 1000
// points, mobile (pad above, inspector below) below 736. Presented by the brush library through
// make(); main thread only.
#include "engine/brush/BrushSettings.hpp"
#include "engine/core/BrushHandles.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/toolkit/layout/LayoutConstraints.hpp"
#include "engine/toolkit/navigation/TabbedViewController.hpp"
#include "engine/ui/brushes/BrushEditorOptions.hpp"
#include "engine/ui/brushes/BrushEditorPencilDebug.hpp"
#include "engine/ui/brushes/BrushEditorRows.hpp"
#include "engine/ui/brushes/BrushEditorTabHandlers.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class BrushEditorPad;
class BrushEditorReplayThrottle;
class BrushSettingsContainer;
class DualBrushSelectorView;
class ScreensEngine;
class TabbedInspectorView;
class Toolbar;
namespace ui {
class TextView;
}

class BrushEditorViewController final : public ui::ViewController,
                                        public TabbedViewControllerDelegate,
                                        public PropertyInspectorDelegate,
                                        public BrushEditorTabHost,
                                        public BrushEditorRowHost {
public:
    using Tab = Preferences::BrushEditorTab;

    static constexpr double CATEGORY_WIDTH = 220;
    static constexpr double OPTIONS_WIDTH = BRUSH_EDITOR_OPTIONS_WIDTH;
    static constexpr double DEFAULT_INSPECTOR_TOP_CONTENT_INSET = 68;  // room for the toolbar
    static constexpr double MOBILE_INSPECTOR_TOP_CONTENT_INSET = 12;
    static constexpr double COMPACT_MODE_WIDTH_THRESHOLD = 1000;
    static constexpr double MOBILE_MODE_WIDTH_THRESHOLD = 736;
    static constexpr double COMPACT_TAB_WIDTH_PERCENT = 0.3;
    static constexpr double TAB_HEIGHT = 50;
    static constexpr double TOOLBAR_HEIGHT = 50;
    // Done, Cancel and Clear between four spaces fill the inspector column (3 × 100 + 4 × 12.5).
    static constexpr double TOOLBAR_SPACE = 12.5;
    static constexpr double TOOLBAR_BUTTON_WIDTH = 100;
    static constexpr double TOOLBAR_BUTTON_CORNER_RADIUS = 8;
    static constexpr double TOOLBAR_BUTTON_PLATE_INSET = 9;
    static constexpr double MOBILE_TOP_CORNER_RADIUS = 10;
    // The dual-brush tab is taller by half the column plus this, to hold the selector.
    static constexpr double DUAL_TAB_EXTRA_HEIGHT = 6;
    static constexpr double DUAL_SELECTOR_INITIAL_SIDE = 100;
    // The pencil-calibration overlay: below the pad's top by this, in a monospaced font this big.
    static constexpr double PENCIL_DEBUG_TOP_OFFSET = 50;
    static constexpr double PENCIL_DEBUG_FONT_SIZE = 20;

    // The four tab lists, in raw-value order.
    [[nodiscard]] static const std::vector<Tab>& pixelBrushTabs();
    [[nodiscard]] static const std::vector<Tab>& secondaryBrushTabs();
    [[nodiscard]] static const std::vector<Tab>& vectorShapeBrushTabs();
    [[nodiscard]] static const std::vector<Tab>& vectorStrokeBrushTabs();
    [[nodiscard]] static GUID dualBrushTabId() { return brushEditorTabId(Tab::dualBrush); }

    // What the brush library presents: the screen for the brush tool's brush, drawing in the open
    // editor's pixel format over the given frame (none: the window's bounds), full screen.
    [[nodiscard]] static std::shared_ptr<BrushEditorViewController> make(std::shared_ptr<ScreensEngine> engine,
                                                                         BrushSettingsHandle brush,
                                                                         TexturePixelFormat pixelFormat,
                                                                         std::optional<graphics::Rect> initialViewFrame);

    BrushEditorViewController();
    ~BrushEditorViewController() override;

    // Before the view loads; replaces earlier values.
    void inject(std::shared_ptr<ScreensEngine> engine, BrushSettingsHandle brush, TexturePixelFormat pixelFormat);
    std::optional<graphics::Rect> initialViewFrame;
    // How Done and Cancel close the screen: through its presenter when set (the brush library
    // reloads its panes before the dismissal), else the screen dismisses itself.
    std::function<void(bool animated)> dismissThroughPresenter;

    [[nodiscard]] const std::shared_ptr<ScreensEngine>& engine() const { return mEngine; }
    [[nodiscard]] TexturePixelFormat pixelFormat() const { return mPixelFormat; }
    // The captured brush; none before the view loads or when nothing could be captured.
    [[nodiscard]] const std::shared_ptr<BrushSettingsContainer>& settings() const { return mSettings; }
    [[nodiscard]] const std::optional<BrushSettings>& oldBrushSettings() const { return mOldBrushSettings; }
    [[nodiscard]] const std::optional<BrushSettings>& oldDualBrushSettings() const { return mOldDualBrushSettings; }

    [[nodiscard]] const std::shared_ptr<TabbedViewController>& tabbedViewController() const { return mTabbedViewController; }
    [[nodiscard]] std::shared_ptr<TabbedInspectorView> tabbedInspector() const { return mTabbedInspector.lock(); }
    [[nodiscard]] const std::shared_ptr<Toolbar>& toolbar() const { return mToolbar; }
    [[nodiscard]] const std::shared_ptr<DualBrushSelectorView>& dualBrushSelectorView() const { return mDualBrushSelectorView; }
    [[nodiscard]] const std::shared_ptr<BrushEditorPad>& pad() const { return mPad; }
    [[nodiscard]] const std::shared_ptr<ui::View>& padView() const { return mPadView; }
    [[nodiscard]] const MobileConstraintsManager& mobileConstraints() const { return mMobileConstraints; }
    [[nodiscard]] std::shared_ptr<BrushEditorReplayThrottle> replayThrottle();
    // The tabs listed for the brush's mode and the edited brush.
    [[nodiscard]] const std::vector<Tab>& visibleTabList() const;

    // The inspector anew (all eleven tabs built), the tab list for the mode, the remembered tab.
    void rebuildTabs() override;
    // The tab column reloaded and the selected tab shown, the pad redrawn, the selector updated.
    void refresh() override;
    // Regular or mobile by the view's width, compact tab column, insets, then refresh().
    void updateLayoutMode();
    // Keeps the edits and closes.
    void onDone();
    // Writes the copies back (removing a dual brush added meanwhile), stamps the date, dismisses.
    void onCancel();
    void onClear();
    // Selects the brush the tap in the selector meant, then rebuilds and refreshes.
    void onDualBrushSelectorTap(graphics::Point location);
    void updateDualBrushSelectorCorners() override;

    // BrushEditorRowHost
    [[nodiscard]] std::shared_ptr<BrushSettingsContainer> editedBrush() const override { return mSettings; }
    [[nodiscard]] SelectedDualBrush selectedDualBrush() const override { return mSelectedDualBrush; }
    void setSelectedDualBrush(SelectedDualBrush brush) override { mSelectedDualBrush = brush; }
    [[nodiscard]] BrushSettings currentSettings() const override;
    void brushDidChange() override;
    [[nodiscard]] int64_t takeControlId() override { return mNextControlId++; }
    void resetControlIds() override { mNextControlId = 0; }
    [[nodiscard]] int64_t nextControlId() const { return mNextControlId; }
    void cancelPadStroke() override;
    void padToolStateChanged() override;
    void reverseSketchPathLayers() override;
    [[nodiscard]] std::shared_ptr<ScreensEngine> rowEngine() const override { return mEngine; }
    void shareEditedBrush() override;

    // BrushEditorTabHost
    [[nodiscard]] std::shared_ptr<Preferences> tabPreferences() const override;
    void popSubInspector() override;
    [[nodiscard]] std::shared_ptr<ui::LayoutConstraint> toolbarLeftConstraint() const override {
        return mToolbarLeftConstraint.lock();
    }
    [[nodiscard]] std::shared_ptr<ui::LayoutConstraint> tabbedViewWidthConstraint() const override {
        return mTabbedViewControllerWidthConstraint.lock();
    }

    // TabbedViewControllerDelegate
    void tabbedViewControllerDidChangeSelectedTab(TabbedViewController& controller, const GUID& tab) override;
    void tabbedViewControllerDidChangeTabWidth(TabbedViewController& controller, double width) override;
    // PropertyInspectorDelegate
    [[nodiscard]] std::shared_ptr<Editor> getEditor() override;
    [[nodiscard]] std::shared_ptr<ScreensEngine> getEngine() override { return mEngine; }
    void inspectorWillHideNavigationBar() override;
    void inspectorWillShowNavigationBar() override;

    [[nodiscard]] bool prefersStatusBarHidden() const { return true; }

    // The pencil-calibration overlay over the pad; none unless the Settings-app switch was on
    // when the screen loaded.
    [[nodiscard]] const std::shared_ptr<ui::TextView>& debugInfoTextField() const { return mDebugInfoTextField; }
    [[nodiscard]] const PencilDebugInfo& pencilDebugInfo() const { return mPencilDebugInfo; }
    // The pad's touches: a began one resets the extremes; either feeds its first touch to the
    // overlay.
    void touchesBegan(const ui::TouchSet& touches);
    void touchesMoved(const ui::TouchSet& touches);
    // With an overlay and a touch, the readings widen the extremes and are shown.
    void updatePencilDebugInfo(const ui::Touch* touch);

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    [[nodiscard]] std::shared_ptr<BrushEditorViewController> self();
    void captureBrush();
    void makeTabbedViewController();
    void makeToolbar();
    void makePad();
    void addConstraints(const std::shared_ptr<ui::View>& backdrop);
    void makePencilDebugOverlay();
    void updateAfterLayout();
    void refreshDualBrushSelector();
    // The pad's replay of its strokes after a change; calls completion once.
    void onSettingsChanged(std::function<void()> completion);
    void close();

    std::shared_ptr<ScreensEngine> mEngine;
    std::optional<BrushSettingsHandle> mSettingsHandle;
    TexturePixelFormat mPixelFormat = TexturePixelFormat::bgra8;
    std::shared_ptr<BrushSettingsContainer> mSettings;
    std::optional<BrushSettings> mOldBrushSettings;
    std::optional<BrushSettings> mOldDualBrushSettings;
    SelectedDualBrush mSelectedDualBrush = SelectedDualBrush::primary;
    std::shared_ptr<TabbedViewController> mTabbedViewController;
    std::weak_ptr<TabbedInspectorView> mTabbedInspector;
    std::shared_ptr<Toolbar> mToolbar;
    std::weak_ptr<ui::LayoutConstraint> mToolbarLeftConstraint;
    std::weak_ptr<ui::LayoutConstraint> mTabbedViewControllerWidthConstraint;
    std::shared_ptr<DualBrushSelectorView> mDualBrushSelectorView;
    MobileConstraintsManager mMobileConstraints;
    std::shared_ptr<ui::View> mPadView;
    std::shared_ptr<BrushEditorPad> mPad;
    std::shared_ptr<ui::TextView> mDebugInfoTextField;
    PencilDebugInfo mPencilDebugInfo;
    AutoremovedObservers mObservations;
    int64_t mNextControlId = 0;
    graphics::Size mPreviousViewSize;
    std::shared_ptr<BrushEditorReplayThrottle> mThrottle;
};

}  // namespace pemlark
