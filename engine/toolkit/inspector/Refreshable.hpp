#pragma once
// Screens pushed on the inspector's stack: a page that refreshes with the inspector, and a page
// that knows the inspector showing it and may close when the inspector is hidden. Main thread only.
#include <memory>

namespace pemlark {

class PropertyInspectorView;  // the inspector view (engine/ui/inspector)

class Refreshable {
public:
    virtual ~Refreshable() = default;
    virtual void refresh() = 0;
};

class InspectorAwareViewController {
public:
    virtual ~InspectorAwareViewController() = default;
    // Set by the control that pushes the page.
    std::weak_ptr<PropertyInspectorView> inspector;
    [[nodiscard]] virtual bool dismissesWhenInspectorIsHidden() const { return false; }
};

}  // namespace pemlark
