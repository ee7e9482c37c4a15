/*
 * Builds the brush editor's column of tabs and the inspector beside it, and decides which tabs the
 * edited brush shows. install() comes first, since rebuildTabs() does nothing without the tabbed
 * controller or without a loaded brush. A rebuild makes the row groups of the tabs in the table,
 * hands the controller the visible tabs with one shared inspector behind them, then selects the
 * tab stored in the preferences. The brush, the selected dual brush and the toolbar are read from
 * the screen at each call, so a change in them shows at the next rebuild.
 */
#include "engine/ui/brushes/BrushEditorTabColumn.hpp"

#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/navigation/NavigationController.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/brushes/BrushEditorDualBrushSelector.hpp"
#include "engine/ui/brushes/BrushEditorInspectorHost.hpp"
#include "engine/ui/brushes/BrushEditorLayout.hpp"
#include "engine/ui/brushes/BrushEditorMetrics.hpp"
#include "engine/ui/brushes/BrushEditorRows.hpp"
#include "engine/ui/brushes/BrushEditorViewController.hpp"
#include "engine/ui/brushes/DualBrushSelectorView.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "engine/ui/inspector/TabbedInspectorView.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>
#include <utility>

namespace pemlark {
namespace {

using BrushTab = Preferences::BrushEditorTab;

// Icons are held by address; the image is asked for only when a tab is made.
struct BrushTabEntry {
    BrushTab tab;
    const char* key;
    const Icon* icon;
};

// Rows must stay in the order of the enum's values, because brushTabEntry() uses the value as an
// index with no bounds check. A new tab goes into the enum and this table at the same position.
const std::vector<BrushTabEntry>& brushTabTable() {
    static const std::vector<BrushTabEntry> table{
        {BrushTab::stroke, "brush.editor.tab.stroke", &Icon::brush_editor_tab_stroke},
        {BrushTab::shape, "brush.editor.tab.shape", &Icon::brush_editor_tab_shape},
        {BrushTab::grain, "brush.editor.tab.grain", &Icon::brush_editor_tab_grain},
        {BrushTab::scatter, "brush.editor.tab.scatter", &Icon::brush_editor_tab_scatter},
        {BrushTab::size, "brush.editor.tab.size", &Icon::brush_editor_tab_size},
        {BrushTab::opacity, "brush.editor.tab.opacity", &Icon::brush_editor_tab_opacity},
        {BrushTab::rotation, "brush.editor.tab.rotation", &Icon::brush_editor_tab_rotation},
        {BrushTab::dualBrush, "brush.editor.tab.dual_brush", &Icon::brush_editor_tab_dual_brush},
        {BrushTab::wetMix, "brush.editor.tab.wet_mix", &Icon::brush_editor_tab_wet_mix},
        {BrushTab::colorDynamics, "brush.editor.tab.color_dynamics", &Icon::brush_editor_tab_color_dynamics},
        {BrushTab::general, "brush.editor.tab.general", &Icon::brush_editor_tab_general},
    };
    return table;
}

// The title is localized here, at each call, so the table holds keys and not text.
TabbedViewController::Tab brushTabEntry(BrushTab tab) {
    const BrushTabEntry& e = brushTabTable()[size_t(tab)];
    return TabbedViewController::Tab(brushEditorTabId(tab), localized(e.key), e.icon->image());
}

PropertyInspectorView::Options brushInspectorOptions() {
    PropertyInspectorView::Options options;
    options.topContentInset = brusheditor::DEFAULT_INSPECTOR_TOP_CONTENT_INSET;
    return options;
}

}  // namespace

// Each of these four lists contains stroke, which rebuildTabs() relies on when the stored tab is
// not visible.
const std::vector<BrushTab>& BrushEditorTabColumn::pixelBrushTabs() {
    static const std::vector<BrushTab> tabs{BrushTab::stroke,   BrushTab::shape,     BrushTab::grain,
                                            BrushTab::scatter,  BrushTab::size,      BrushTab::opacity,
                                            BrushTab::rotation, BrushTab::dualBrush, BrushTab::wetMix,
                                            BrushTab::colorDynamics, BrushTab::general};
    return tabs;
}
// The pixel list without wet mix and color dynamics. The dual brush tab stays, since it carries
// the selector that leads back to the primary brush.
const std::vector<BrushTab>& BrushEditorTabColumn::secondaryBrushTabs() {
    static const std::vector<BrushTab> tabs{BrushTab::stroke,  BrushTab::shape,    BrushTab::grain,
                                            BrushTab::scatter, BrushTab::size,     BrushTab::opacity,
                                            BrushTab::rotation, BrushTab::dualBrush, BrushTab::general};
    return tabs;
}
const std::vector<BrushTab>& BrushEditorTabColumn::vectorShapeBrushTabs() {
    static const std::vector<BrushTab> tabs{BrushTab::stroke, BrushTab::shape,   BrushTab::grain,    BrushTab::scatter,
                                            BrushTab::size,   BrushTab::opacity, BrushTab::rotation, BrushTab::general};
    return tabs;
}
// Beyond the tabs the vector shape list leaves out, this one also drops shape, grain and rotation.
const std::vector<BrushTab>& BrushEditorTabColumn::vectorStrokeBrushTabs() {
    static const std::vector<BrushTab> tabs{BrushTab::stroke, BrushTab::scatter, BrushTab::size, BrushTab::opacity,
                                            BrushTab::general};
    return tabs;
}

// Fills the options before the controller's view is first asked for, then adds the controller as a
// child, its view as a subview, and reports the move to the parent last. No tabs are set here;
// rebuildTabs() does that.
void BrushEditorTabColumn::install() {
    using brusheditor::CATEGORY_WIDTH, brusheditor::OPTIONS_WIDTH;
    mController = std::make_shared<TabbedViewController>();
    TabbedViewController::Options& options = mController->options;
    options.tabWidth = CATEGORY_WIDTH;
    options.compactModeTabWidthPercent = COMPACT_TAB_WIDTH_PERCENT;
    options.tabHeight = TAB_HEIGHT;
    options.font = theme::sized(theme::fontPrimary(), 17);
    options.tabBackgroundColor = theme::colors().background_2;
    options.tabOpacityWhenNotSelected = 0.5;
    options.title = localized("brush.editor");
    options.titleLabelLinesInCompactMode = 2;
    options.allowMultilineTabLabels = true;
    options.changeTabAfterTappingSupplementaryView = false;
    options.highlightBeneathSupplementaryView = false;
    mController->delegate = mScreen.tabColumn();
    mScreen.addChild(mController);
    const std::shared_ptr<ui::View>& tabs = mController->view();
    tabs->setAccessibilityIdentifier("brush_editor/tabs");
    // Only a starting frame: with the autoresizing translation off below, layout constraints place
    // the view.
    tabs->setFrame({{0, 0}, {CATEGORY_WIDTH + OPTIONS_WIDTH, mScreen.view()->bounds().size.height}});
    tabs->setTranslatesAutoresizingMaskIntoConstraints(false);
    mScreen.view()->addSubview(tabs);
    mController->didMoveToParent(&mScreen);
}

// The vector modes are tested first, so a selected secondary brush has no effect on their lists.
// Before a brush is loaded the pixel list is returned. The result refers to a static list and
// stays valid after the brush changes.
const std::vector<BrushTab>& BrushEditorTabColumn::visibleTabList() const {
    const std::shared_ptr<BrushSettingsContainer>& settings = mScreen.settings();
    const BrushMode mode = settings ? settings->settingsValue().brushMode : BrushMode::pixel;
    if (mode == BrushMode::vectorShape) return vectorShapeBrushTabs();
    if (mode == BrushMode::vectorStroke) return vectorStrokeBrushTabs();
    if (mScreen.selectedDualBrush() == SelectedDualBrush::secondary && settings && settings->hasDualBrushSettings())
        return secondaryBrushTabs();
    return pixelBrushTabs();
}

// Can be called repeatedly: a living inspector is reused, otherwise a new one is made. The row
// groups are in place before the tabs are set and one of them is selected.
void BrushEditorTabColumn::rebuildTabs() {
    const std::shared_ptr<BrushSettingsContainer>& settings = mScreen.settings();
    if (!settings || !mController) return;
    std::shared_ptr<TabbedInspectorView> inspector = mInspector.lock();
    if (inspector) {
        // The inspector stays, its cells reused by row id: it shows as a new one would, on the
        // root page at the top.
        if (const auto properties = inspector->inspectorView()) {
            const std::shared_ptr<NavigationController>& navigation = properties->navigationController();
            while (navigation->viewControllers().size() > 1) navigation->popViewController(false);
            const auto root = std::dynamic_pointer_cast<InspectorViewController>(properties->rootPage());
            if (const auto collection = root ? root->collectionView() : nullptr)
                if (const auto scroll = collection->scrollView()) scroll->setContentOffset({0, 0});
        }
    } else {
        // The member is weak, so this local pointer keeps a new inspector alive until the
        // controller is given it below.
        inspector = TabbedInspectorView::create(*mController, brushInspectorOptions());
        inspector->setFrame({{mController->tabWidth(), 0}, {brusheditor::OPTIONS_WIDTH, mScreen.view()->bounds().size.height}});
        inspector->setBackgroundColor(mController->options.tabBackgroundColor);
        inspector->setAccessibilityIdentifier("brush_editor/inspector");
        mInspector = inspector;
    }
    const std::shared_ptr<BrushEditorInspectorHost>& host = mScreen.inspectorHost();
    if (const auto properties = inspector->inspectorView()) properties->delegate = host;
    // Hidden tabs get their groups too. Building a tab's groups restarts the row-id counter, so a
    // row's id does not depend on which tabs were built before it.
    for (const BrushTabEntry& e : brushTabTable())
        inspector->tabs.insert_or_assign(brushEditorTabId(e.tab), brushEditorTabGroups(e.tab, host));

    std::vector<TabbedViewController::Tab> list;
    for (const BrushTab tab : visibleTabList()) {
        TabbedViewController::Tab entry = brushTabEntry(tab);
        // The tab grows to hold the selector below its label: with a tab height of 60 and a width
        // of 200, it is 60 + 100 plus the extra height. Without dual brush settings it stays an
        // ordinary tab.
        if (tab == BrushTab::dualBrush && settings->hasDualBrushSettings()) {
            const TabbedViewController::Options& o = mController->options;
            entry.customHeight = o.tabHeight + o.tabWidth * 0.5 + DUAL_TAB_EXTRA_HEIGHT;
            entry.supplementaryView = mScreen.dualBrushSelectorView();
        }
        list.push_back(std::move(entry));
    }
    // The ids are copied out now because the list is moved into the controller next.
    const std::vector<GUID> ids = [&] {
        std::vector<GUID> out;
        for (const auto& t : list) out.push_back(t.id);
        return out;
    }();
    mController->setTabs(std::move(list));
    // Every visible tab shows the same inspector, which keeps its groups by tab id.
    for (const GUID& id : ids) mController->set(inspector, id);

    // A hidden stored tab is replaced by stroke in the preferences themselves. With wet mix
    // stored, choosing the secondary brush stores stroke, and going back to the primary brush
    // leaves stroke selected.
    if (const std::shared_ptr<Preferences> preferences = tabPreferences()) {
        const auto& tabs = visibleTabList();
        if (std::find(tabs.begin(), tabs.end(), preferences->brushEditorTab()) == tabs.end())
            preferences->setBrushEditorTab(BrushTab::stroke);
        mController->selectTab(brushEditorTabId(preferences->brushEditorTab()));
    }
    if (const std::shared_ptr<Toolbar>& toolbar = mScreen.toolbar()) toolbar->view()->setHidden(false);
}

// Null while the screen has no engine; rebuildTabs() then leaves the selection to the controller.
std::shared_ptr<Preferences> BrushEditorTabColumn::tabPreferences() const {
    const std::shared_ptr<ScreensEngine>& engine = mScreen.engine();
    return engine ? engine->preferences() : nullptr;
}

// Goes back one page with animation, whereas a rebuild pops all pages down to the root without it.
// Does nothing once the inspector is gone.
void BrushEditorTabColumn::popSubInspector() {
    const auto inspector = mInspector.lock();
    const auto properties = inspector ? inspector->inspectorView() : nullptr;
    if (properties && properties->navigationController()) properties->navigationController()->popViewController(true);
}

void BrushEditorTabColumn::updateDualBrushSelectorCorners() { mScreen.dualBrushSelector().updateCorners(); }

std::shared_ptr<ui::LayoutConstraint> BrushEditorTabColumn::toolbarLeftConstraint() const {
    return mScreen.layout().toolbarLeftConstraint();
}

std::shared_ptr<ui::LayoutConstraint> BrushEditorTabColumn::tabbedViewWidthConstraint() const {
    return mScreen.layout().tabbedViewWidthConstraint();
}

// The delegate calls pass on to free functions that take this column, and the controller argument
// is not used.
void BrushEditorTabColumn::tabbedViewControllerDidChangeSelectedTab(TabbedViewController&, const GUID& tab) {
    brushEditorDidChangeSelectedTab(*this, tab);
}

void BrushEditorTabColumn::tabbedViewControllerDidChangeTabWidth(TabbedViewController&, double width) {
    brushEditorDidChangeTabWidth(*this, width);
}

}  // namespace pemlark
