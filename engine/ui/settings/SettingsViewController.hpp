#pragma once
// The settings sheet of an open project: a column of eight tabs on the left and one inspector on
// the right showing the selected tab's groups; below 600 points of width the column gives way to
// a tab bar at the bottom. It edits the engine's preferences, a few settings of the current clip
// and the project's name. The tabs' contents are built by the free functions of SettingsTabs;
// every control holds the screen weakly and reads its value anew at each refresh. The editor
// screen makes, injects and presents it; closing it saves the preferences. Main thread only.
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/navigation/TabbedViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

namespace ui {
class LayoutConstraint;
}
class AnimationEditor;
class Editor;
class Project;
class ProjectEditorServices;
class ScreensEngine;
class TabbedInspectorView;
class Toolbar;

class SettingsViewController final : public ui::ViewController,
                                     public TabbedViewControllerDelegate,
                                     public PropertyInspectorDelegate {
public:
    static constexpr double COMPACT_MODE_WIDTH_THRESHOLD = 600;
    // The sheet's preferred size and corner radius, the tab column's width.
    static constexpr double PREFERRED_SIDE = 700;
    static constexpr double SHEET_CORNER_RADIUS = 10;
    static constexpr double TAB_WIDTH = 214;
    // The compact tab bar: its height above the safe area's bottom and its side insets.
    static constexpr double COMPACT_TAB_BAR_HEIGHT = theme::TOOLBAR_HEIGHT;
    static constexpr double COMPACT_TAB_BAR_INSET = 5;

    // The title of the tools tab's fill group, with which the fill tool opens the sheet.
    [[nodiscard]] static const std::string& fillToolSectionTitle();
    // One tab per case in case order, named in the language of first use; built once.
    [[nodiscard]] static const std::vector<TabbedViewController::Tab>& tabList();
    // The tab's id: a GUID of its localised name.
    [[nodiscard]] static GUID tabId(Preferences::SettingsTab tab);

    SettingsViewController();
    ~SettingsViewController() override;

    // Before the view loads: the project and engine (kept), the open editor and the editor
    // screen that saves and backs up for it (both weak).
    void inject(std::shared_ptr<Project> project, std::shared_ptr<ScreensEngine> engine,
                std::weak_ptr<AnimationEditor> editor, std::weak_ptr<ProjectEditorServices> editorServices);
    // Settable before presentation: the one group to show, the size of the opening window.
    std::optional<std::string> focusOnGroupWithTitle;
    std::optional<graphics::Size> initialWindowSize;

    [[nodiscard]] const std::shared_ptr<Project>& project() const { return mProject; }
    [[nodiscard]] const std::shared_ptr<ScreensEngine>& engine() const { return mEngine; }
    [[nodiscard]] std::shared_ptr<AnimationEditor> animationEditor() const { return mEditor.lock(); }
    [[nodiscard]] std::shared_ptr<ProjectEditorServices> editorServices() const { return mEditorServices.lock(); }
    // The engine's preferences; none without an engine.
    [[nodiscard]] std::shared_ptr<Preferences> preferences() const;
    [[nodiscard]] bool finishedInitializing() const { return mFinishedInitializing; }

    [[nodiscard]] const std::shared_ptr<TabbedViewController>& tabbedViewController() const { return mTabbedViewController; }
    [[nodiscard]] const std::shared_ptr<TabbedInspectorView>& tabbedInspector() const { return mTabbedInspector; }
    [[nodiscard]] const std::shared_ptr<Toolbar>& compactTabsToolbar() const { return mCompactTabsToolbar; }

    // The groups of one tab, built anew.
    [[nodiscard]] std::vector<InspectorControlGroup> createControlGroups(Preferences::SettingsTab tab);
    // Every tab's groups anew into the inspector; while a focus title is set, a tab holding a
    // group of that title keeps only that group.
    void rebuildTabs();
    // The tab column reloaded, the selected tab shown again, the compact bar refreshed.
    void refresh(bool rebuildGroups);
    // The compact or the regular layout for the view's width; how often it ran.
    void updateLayout();
    [[nodiscard]] bool isCompactLayout() const { return mCompact; }
    [[nodiscard]] int64_t layoutUpdates() const { return mLayoutUpdates; }

    // Every change of a preference: write runs on the engine's preferences, then the open
    // editor refreshes everything and its canvas renders anew, the theme follows the stored one
    // and an editor state stored since the last change is applied to the editor.
    void setPreference(const std::function<void(Preferences&)>& write);
    // A change of the tool options kept in the editor state: the open editor's live state,
    // changed by change, stored and applied; without an editor the stored state is changed.
    void setEditorState(const std::function<void(EditorState&)>& change);
    // The selected tab's id: the first tab whose localised name equals it is remembered; the
    // first change after loading ends the focus on one group.
    void handleTabChange(const GUID& tab);

    void tabbedViewControllerDidChangeSelectedTab(TabbedViewController& controller, const GUID& tab) override;
    [[nodiscard]] std::shared_ptr<Editor> getEditor() override;
    [[nodiscard]] std::shared_ptr<ScreensEngine> getEngine() override { return mEngine; }

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidDisappear(bool animated) override;

private:
    [[nodiscard]] std::shared_ptr<SettingsViewController> self();

    std::shared_ptr<Project> mProject;
    std::shared_ptr<ScreensEngine> mEngine;
    std::weak_ptr<AnimationEditor> mEditor;
    std::weak_ptr<ProjectEditorServices> mEditorServices;
    std::shared_ptr<TabbedViewController> mTabbedViewController;
    std::shared_ptr<TabbedInspectorView> mTabbedInspector;
    std::shared_ptr<Toolbar> mCompactTabsToolbar;
    // The tabbed view's bottom on the view's bottom (regular) or on the tab bar's top (compact).
    std::shared_ptr<ui::LayoutConstraint> mRegularBottom;
    std::shared_ptr<ui::LayoutConstraint> mCompactBottom;
    bool mFinishedInitializing = false;
    bool mDidPerformInitialLayout = false;
    bool mCompact = false;
    std::optional<graphics::Size> mPreviousViewSize;
    int64_t mLayoutUpdates = 0;
};

}  // namespace pemlark
