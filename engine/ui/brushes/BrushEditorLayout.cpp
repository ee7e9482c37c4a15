/*
 * Pins the editor's backdrop, tab column, toolbar and pad, and rearranges them as the view's width
 * changes. activate() turns on the constraints both layouts share and hands the others to the
 * constraint manager in regular and mobile pairs. After a layout pass, afterLayout() compares the
 * view's size with the last one it saw; on a change, update() picks a side of the pairs and sets
 * the compact column, the rounded corners and the inspector's inset. activate() has to come first,
 * since it adds the pairs that update() switches.
 */
#include "engine/ui/brushes/BrushEditorLayout.hpp"

#include "engine/toolkit/extensions/ViewExtensions.hpp"
#include "engine/toolkit/navigation/TabbedViewController.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/brushes/BrushEditorMetrics.hpp"
#include "engine/ui/brushes/BrushEditorPadArea.hpp"
#include "engine/ui/brushes/BrushEditorToolbar.hpp"
#include "engine/ui/brushes/BrushEditorViewController.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "engine/ui/inspector/TabbedInspectorView.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <cstdint>
#include <string>

namespace pemlark {

// A second call would add every pair again, so this belongs to the one-time set-up of the screen.
void BrushEditorLayout::activate(const std::shared_ptr<ui::View>& backdrop) {
    using brusheditor::CATEGORY_WIDTH, brusheditor::OPTIONS_WIDTH;
    const std::shared_ptr<ui::View>& root = mScreen.view();
    const std::shared_ptr<ui::LayoutGuide>& safe = root->safeAreaLayoutGuide();
    const std::shared_ptr<ui::View>& tabs = mScreen.tabbedViewController()->view();
    const std::shared_ptr<ui::View>& bar = mScreen.toolbar()->view();
    const std::shared_ptr<ui::View>& pad = mScreen.padArea().view();
    const auto named = [](std::shared_ptr<ui::LayoutConstraint> c, const char* name) {
        c->identifier = std::string("brush_editor.") + name;
        return c;
    };
    // These hold in both layouts. The backdrop ends at the safe area's top, so it covers just the
    // strip above it, and the toolbar's right edge follows the tab column rather than the screen.
    ui::LayoutConstraint::activate({named(backdrop->topAnchor().constraint(root->topAnchor()), "backdrop.top"),
                                    named(backdrop->leftAnchor().constraint(root->leftAnchor()), "backdrop.left"),
                                    named(backdrop->rightAnchor().constraint(root->rightAnchor()), "backdrop.right"),
                                    named(backdrop->bottomAnchor().constraint(safe->topAnchor()), "backdrop.bottom"),
                                    named(tabs->leftAnchor().constraint(root->leftAnchor()), "tabs.left"),
                                    named(tabs->bottomAnchor().constraint(root->bottomAnchor()), "tabs.bottom"),
                                    named(bar->topAnchor().constraint(safe->topAnchor()), "toolbar.top"),
                                    named(bar->rightAnchor().constraint(tabs->rightAnchor()), "toolbar.right"),
                                    named(bar->heightAnchor().constraintEqualToConstant(brusheditor::TOOLBAR_HEIGHT),
                                          "toolbar.height"),
                                    named(pad->rightAnchor().constraint(root->rightAnchor()), "pad.right")});
    // In the regular layout the toolbar starts 220 points in and ends with the tab column, so it
    // covers the inspector part alone, OPTIONS_WIDTH wide.
    const auto width = named(tabs->widthAnchor().constraintEqualToConstant(CATEGORY_WIDTH + OPTIONS_WIDTH), "tabs.width");
    const auto left = named(bar->leftAnchor().constraint(root->leftAnchor(), CATEGORY_WIDTH), "toolbar.left");
    // Held weakly, so the getters return null once nothing else keeps these constraints.
    mTabbedViewWidth = width;
    mToolbarLeft = left;
    // In each add() the regular constraint comes first and its mobile counterpart second. On
    // mobile the column starts at the safe area's vertical centre, which leaves the upper half to
    // the toolbar and pad.
    mMobileConstraints.add(named(tabs->topAnchor().constraint(safe->topAnchor()), "tabs.top"),
                           named(tabs->topAnchor().constraint(safe->centerYAnchor()), "tabs.top.mobile"));
    mMobileConstraints.add(width, named(tabs->widthAnchor().constraint(root->widthAnchor()), "tabs.width.mobile"));
    mMobileConstraints.add(left, named(bar->leftAnchor().constraint(root->leftAnchor()), "toolbar.left.mobile"));
    mMobileConstraints.add(named(pad->leftAnchor().constraint(tabs->rightAnchor()), "pad.left"),
                           named(pad->leftAnchor().constraint(root->leftAnchor()), "pad.left.mobile"));
    // On mobile the pad fills the gap between the toolbar's bottom and the column's top; otherwise
    // it runs the full height beside the column.
    mMobileConstraints.add(named(pad->topAnchor().constraint(safe->topAnchor()), "pad.top"),
                           named(pad->topAnchor().constraint(bar->bottomAnchor()), "pad.top.mobile"));
    mMobileConstraints.add(named(pad->bottomAnchor().constraint(root->bottomAnchor()), "pad.bottom"),
                           named(pad->bottomAnchor().constraint(tabs->topAnchor()), "pad.bottom.mobile"));
}

void BrushEditorLayout::update() {
    const double width = mScreen.view()->bounds().size.width;
    // Both thresholds are exclusive: at 735 the layout is mobile and compact, at 736 regular with
    // a compact column, at 1000 regular with the full column.
    const bool mobile = width < brusheditor::MOBILE_MODE_WIDTH_THRESHOLD;
    mMobileConstraints.setSizeClass(mobile ? MobileConstraintsManager::SizeClass::mobile
                                           : MobileConstraintsManager::SizeClass::default_);
    const std::shared_ptr<TabbedViewController>& tabs = mScreen.tabbedViewController();
    tabs->setCompactMode(width < brusheditor::COMPACT_MODE_WIDTH_THRESHOLD);
    ui::Layer& layer = tabs->view()->layer();
    // Radius and mask are written in both cases, so that leaving the mobile layout undoes its
    // rounding.
    layer.setCornerRadius(mobile ? MOBILE_TOP_CORNER_RADIUS : 0);
    layer.setMaskedCorners(mobile ? uint8_t(ui::CORNER_MIN_X_MIN_Y | ui::CORNER_MAX_X_MIN_Y) : uint8_t(ui::CORNERS_ALL));
    if (const auto inspector = mScreen.tabbedInspector())
        if (const auto properties = inspector->inspectorView(); properties && properties->inspector()) {
            // A copy is changed and set back as a whole, which keeps the inspector's other options
            // as they were.
            InspectorViewController::Options options = properties->inspector()->options();
            options.topContentInset = mobile ? brusheditor::MOBILE_INSPECTOR_TOP_CONTENT_INSET
                                             : brusheditor::DEFAULT_INSPECTOR_TOP_CONTENT_INSET;
            properties->inspector()->setOptions(options);
        }
    mScreen.refresh();
}

void BrushEditorLayout::afterLayout() {
    const graphics::Size size = mScreen.view()->bounds().size;
    // update() ends in a refresh of the whole screen, so it runs on a changed size and not on
    // every pass.
    if (size != mPreviousViewSize) {
        updateWindowedSafeAreaInset(mScreen, 1);
        update();
    }
    // Outside the size check because the pad can change size while the view does not;
    // fitSketchTexture() compares sizes itself.
    mScreen.padArea().fitSketchTexture();
    mPreviousViewSize = size;
}

}  // namespace pemlark
