#pragma once
// One inspector for all the tabs of a tabbed screen: it keeps the groups of every tab by the
// tab's id and shows those of the selected tab in an embedded inspector without title toolbar.
// The tabbed screen's controller tells it the selected tab (TabbedView). Made with create; main
// thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/navigation/TabbedViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/ui/core/View.hpp"

#include <memory>
#include <unordered_map>
#include <vector>

namespace pemlark {

class TabbedInspectorView final : public ui::View, public TabbedView {
    struct Passkey {};

public:
    static std::shared_ptr<TabbedInspectorView> create(ui::ViewController& controller, PropertyInspectorView::Options options);
    TabbedInspectorView(Passkey, graphics::Rect frame);
    ~TabbedInspectorView() override;

    // Writing does not refresh.
    std::unordered_map<GUID, std::vector<InspectorControlGroup>> tabs;
    [[nodiscard]] const GUID& selectedTabId() const { return mSelectedTabId; }
    // Every write refreshes.
    void setSelectedTabId(const GUID& tab) override;
    [[nodiscard]] std::shared_ptr<PropertyInspectorView> inspectorView() const { return mInspectorView.lock(); }

    // The selected tab's groups; an unknown tab prints "Unknown tab id!" and keeps what is shown.
    void refresh();

private:
    GUID mSelectedTabId{std::string()};
    std::weak_ptr<PropertyInspectorView> mInspectorView;
};

}  // namespace pemlark
