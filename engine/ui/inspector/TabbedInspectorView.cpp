/*
 * Shows one tab's control groups at a time in a single embedded inspector that fills the view.
 * Selecting a tab looks its id up in tabs and passes the groups found to the inspector, so a tab's
 * groups should be stored before it is selected, or refresh called afterwards.
 */
#include "engine/ui/inspector/TabbedInspectorView.hpp"

#include "platform/ui/layout/LayoutConstraint.hpp"

#include <cstdio>

namespace pemlark {

TabbedInspectorView::TabbedInspectorView(Passkey, graphics::Rect frame) : ui::View(frame) {}

TabbedInspectorView::~TabbedInspectorView() = default;

std::shared_ptr<TabbedInspectorView> TabbedInspectorView::create(ui::ViewController& controller,
                                                                 PropertyInspectorView::Options options) {
    auto view = std::make_shared<TabbedInspectorView>(Passkey{}, controller.view()->bounds());
    // Overrides whatever the caller's options say about the toolbar.
    options.showToolbar = false;
    auto inspector = PropertyInspectorView::create(std::move(options), controller.shared_from_this());
    view->addSubview(inspector);
    ui::LayoutConstraint::activate({
        inspector->leftAnchor().constraint(view->leftAnchor()),
        inspector->rightAnchor().constraint(view->rightAnchor()),
        inspector->topAnchor().constraint(view->topAnchor()),
        inspector->bottomAnchor().constraint(view->bottomAnchor()),
    });
    // The member is weak; once create returns, the inspector lives on as a subview of this view.
    view->mInspectorView = inspector;
    return view;
}

void TabbedInspectorView::setSelectedTabId(const GUID& tab) {
    mSelectedTabId = tab;
    refresh();
}

void TabbedInspectorView::refresh() {
    const auto inspector = inspectorView();
    // Without the inspector there is nowhere to show groups, so even an unknown tab goes
    // unreported.
    if (!inspector) return;
    // New groups refresh the inspector already.
    if (const auto found = tabs.find(mSelectedTabId); found != tabs.end()) {
        inspector->setControlGroups(found->second, std::nullopt);
        return;
    }
    std::puts("Unknown tab id!");
    std::fflush(stdout);
    inspector->refresh();
}

}  // namespace pemlark
