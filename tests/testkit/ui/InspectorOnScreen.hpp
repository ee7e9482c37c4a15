#pragma once
// A property inspector that fills the view of a screen which is both its parent and its delegate,
// as the inspector tests, window sessions and benchmarks host it.
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <memory>
#include <type_traits>

namespace pemlark::ui::test {

template <typename Screen>
std::shared_ptr<PropertyInspectorView> fillWithInspector(const std::shared_ptr<Screen>& screen,
                                                         PropertyInspectorView::Options options = {}) {
    static_assert(std::is_base_of_v<ViewController, Screen> && std::is_base_of_v<PropertyInspectorDelegate, Screen>);
    auto inspector = PropertyInspectorView::create(std::move(options), screen);
    inspector->delegate = screen;
    const auto& root = screen->view();
    root->addSubview(inspector);
    LayoutConstraint::activate({
        inspector->leftAnchor().constraint(root->leftAnchor()),
        inspector->rightAnchor().constraint(root->rightAnchor()),
        inspector->topAnchor().constraint(root->topAnchor()),
        inspector->bottomAnchor().constraint(root->bottomAnchor()),
    });
    return inspector;
}

}  // namespace pemlark::ui::test
