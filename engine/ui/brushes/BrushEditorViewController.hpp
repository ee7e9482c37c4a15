#pragma once
// The full-screen editor of one brush: a tab column and an inspector of the brush's settings
// (TabbedViewController), Done, Cancel and Clear over the inspector, a pad to draw on with the
// brush as edited, and under the dual-brush tab a selector of the primary and the dual brush.
// Every edit is written into the captured brush resource at once; Cancel writes back the copies
// taken when the screen loaded. Three layouts by width: regular, compact tab column below 1000
// points, mobile (pad above, inspector below) below 736. Presented by the brush library through
// make(); main thread only.
//
// The screen keeps the brush, its copies and the choice of the edited brush; its parts are
// objects it owns: the tab column (the tabbed screen's delegate), the inspector's host (the rows'
// host and the inspector view's delegate), the pad area, the dual-brush selector and the layout.
#include "engine/brush/BrushSettings.hpp"
#include "engine/core/BrushHandles.hpp"
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/ui/brushes/BrushEditorOptions.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

class BrushEditorDualBrushSelector;
class BrushEditorInspectorHost;
class BrushEditorLayout;
class BrushEditorPad;
class BrushEditorPadArea;
class BrushEditorTabColumn;
class BrushSettingsContainer;
class DualBrushSelectorView;
class ScreensEngine;
class TabbedInspectorView;
class TabbedViewController;
class Toolbar;

class BrushEditorViewController final : public ui::ViewController {
public:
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

    // The screen as shared, for its parts' callbacks to hold weakly.
    [[nodiscard]] std::shared_ptr<BrushEditorViewController> self();

    [[nodiscard]] const std::shared_ptr<ScreensEngine>& engine() const { return mEngine; }
    [[nodiscard]] TexturePixelFormat pixelFormat() const { return mPixelFormat; }
    [[nodiscard]] const std::optional<BrushSettingsHandle>& settingsHandle() const { return mSettingsHandle; }
    // The captured brush; none before the view loads or when nothing could be captured.
    [[nodiscard]] const std::shared_ptr<BrushSettingsContainer>& settings() const { return mSettings; }
    [[nodiscard]] const std::optional<BrushSettings>& oldBrushSettings() const { return mOldBrushSettings; }
    [[nodiscard]] const std::optional<BrushSettings>& oldDualBrushSettings() const { return mOldDualBrushSettings; }
    // Which of a dual brush's two brushes the rows edit.
    [[nodiscard]] SelectedDualBrush selectedDualBrush() const { return mSelectedDualBrush; }
    void setSelectedDualBrush(SelectedDualBrush brush) { mSelectedDualBrush = brush; }
    // The dual brush's settings while it is selected and exists, else the primary's (copies).
    [[nodiscard]] BrushSettings currentSettings() const;

    // Its parts.
    [[nodiscard]] const std::shared_ptr<BrushEditorTabColumn>& tabColumn() const { return mTabColumn; }
    [[nodiscard]] const std::shared_ptr<BrushEditorInspectorHost>& inspectorHost() const { return mInspectorHost; }
    [[nodiscard]] BrushEditorPadArea& padArea() const { return *mPadArea; }
    [[nodiscard]] BrushEditorDualBrushSelector& dualBrushSelector() const { return *mDualBrushSelector; }
    [[nodiscard]] BrushEditorLayout& layout() const { return *mLayout; }
    // Their views; none before the view loads (the pad also when nothing was captured).
    [[nodiscard]] const std::shared_ptr<TabbedViewController>& tabbedViewController() const;
    [[nodiscard]] std::shared_ptr<TabbedInspectorView> tabbedInspector() const;
    [[nodiscard]] const std::shared_ptr<Toolbar>& toolbar() const { return mToolbar; }
    [[nodiscard]] const std::shared_ptr<DualBrushSelectorView>& dualBrushSelectorView() const;
    [[nodiscard]] const std::shared_ptr<BrushEditorPad>& pad() const;

    // The inspector anew (all eleven tabs built), the tab list for the mode, the remembered tab.
    void rebuildTabs();
    // The tab column reloaded and the selected tab shown, the pad redrawn, the selector updated.
    void refresh();
    // After a write: the brush's modification date becomes now and the pad replays (throttled).
    void brushDidChange();
    // Keeps the edits and closes.
    void onDone();
    // Writes the copies back (removing a dual brush added meanwhile), stamps the date, dismisses.
    void onCancel();
    void onClear();

    [[nodiscard]] bool prefersStatusBarHidden() const { return true; }

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    void captureBrush();
    void close();

    std::shared_ptr<ScreensEngine> mEngine;
    std::optional<BrushSettingsHandle> mSettingsHandle;
    TexturePixelFormat mPixelFormat = TexturePixelFormat::bgra8;
    std::shared_ptr<BrushSettingsContainer> mSettings;
    std::optional<BrushSettings> mOldBrushSettings;
    std::optional<BrushSettings> mOldDualBrushSettings;
    SelectedDualBrush mSelectedDualBrush = SelectedDualBrush::primary;
    std::shared_ptr<Toolbar> mToolbar;
    std::shared_ptr<BrushEditorTabColumn> mTabColumn;
    std::shared_ptr<BrushEditorInspectorHost> mInspectorHost;
    std::unique_ptr<BrushEditorPadArea> mPadArea;
    std::unique_ptr<BrushEditorDualBrushSelector> mDualBrushSelector;
    std::unique_ptr<BrushEditorLayout> mLayout;
};

}  // namespace pemlark
