#pragma once
// The brush editor's tab column and inspector: the tabbed screen, a child of the editor screen,
// listing the tabs of the brush's mode and the edited brush; one inspector that holds the rows of
// all eleven tabs, rebuilt from the brush as it is now; the tab the preferences remember. It is
// the tabbed screen's delegate and the tab handlers' host. Owned by its screen, which outlives
// it; main thread only.
#include "engine/core/Preferences.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/toolkit/navigation/TabbedViewController.hpp"
#include "engine/ui/brushes/BrushEditorTabHandlers.hpp"

#include <memory>
#include <vector>

namespace pemlark {

class BrushEditorViewController;
class TabbedInspectorView;

class BrushEditorTabColumn final : public TabbedViewControllerDelegate, public BrushEditorTabHost {
public:
    using Tab = Preferences::BrushEditorTab;

    static constexpr double TAB_HEIGHT = 50;
    // The column's share of the view's width while compact.
    static constexpr double COMPACT_TAB_WIDTH_PERCENT = 0.3;
    // The dual-brush tab is taller by half the column plus this, to hold the selector.
    static constexpr double DUAL_TAB_EXTRA_HEIGHT = 6;

    // The four tab lists, in raw-value order.
    [[nodiscard]] static const std::vector<Tab>& pixelBrushTabs();
    [[nodiscard]] static const std::vector<Tab>& secondaryBrushTabs();
    [[nodiscard]] static const std::vector<Tab>& vectorShapeBrushTabs();
    [[nodiscard]] static const std::vector<Tab>& vectorStrokeBrushTabs();
    [[nodiscard]] static GUID dualBrushTabId() { return brushEditorTabId(Tab::dualBrush); }

    explicit BrushEditorTabColumn(BrushEditorViewController& screen) : mScreen(screen) {}

    // None before the screen's view loads.
    [[nodiscard]] const std::shared_ptr<TabbedViewController>& controller() const { return mController; }
    [[nodiscard]] std::shared_ptr<TabbedInspectorView> inspector() const { return mInspector.lock(); }
    // The tabs listed for the brush's mode and the edited brush.
    [[nodiscard]] const std::vector<Tab>& visibleTabList() const;

    // The tabbed screen made, a child of the screen, its view in the screen's view.
    void install();

    // BrushEditorTabHost
    [[nodiscard]] std::shared_ptr<Preferences> tabPreferences() const override;
    void popSubInspector() override;
    void updateDualBrushSelectorCorners() override;
    // All eleven tabs' rows built anew into the one inspector (kept, back on its root page at the
    // top), the tab list for the mode, the remembered tab.
    void rebuildTabs() override;
    [[nodiscard]] std::shared_ptr<ui::LayoutConstraint> toolbarLeftConstraint() const override;
    [[nodiscard]] std::shared_ptr<ui::LayoutConstraint> tabbedViewWidthConstraint() const override;

    // TabbedViewControllerDelegate
    void tabbedViewControllerDidChangeSelectedTab(TabbedViewController& controller, const GUID& tab) override;
    void tabbedViewControllerDidChangeTabWidth(TabbedViewController& controller, double width) override;

private:
    BrushEditorViewController& mScreen;
    std::shared_ptr<TabbedViewController> mController;
    std::weak_ptr<TabbedInspectorView> mInspector;
};

}  // namespace pemlark
