#pragma once
// What pages pushed into the property inspector's navigation may answer: a page that reloads
// itself when the inspector reloads, and a page that knows its inspector (set by the control or
// the call that pushes it) and whether the inspector closes it when it is refreshed while hidden.
// Main thread only.
#include <memory>

namespace pemlark {

class PropertyInspectorView;

class Refreshable {
public:
    virtual ~Refreshable() = default;
    virtual void refresh() = 0;
};

class InspectorAwareViewController {
public:
    virtual ~InspectorAwareViewController() = default;
    [[nodiscard]] virtual std::shared_ptr<PropertyInspectorView> inspector() const = 0;
    virtual void setInspector(const std::weak_ptr<PropertyInspectorView>& inspector) = 0;
    // True: a refresh while the inspector is hidden pops the page.
    [[nodiscard]] virtual bool dismissesWhenInspectorIsHidden() const = 0;
};

}  // namespace pemlark
