/*
 * Walks parent links upward and the subview tree downward, using loops for the chains and
 * recursion for the tree; it keeps no state.
 */
#include "engine/toolkit/extensions/ViewExtensions.hpp"

#include "platform/ui/input/GestureRecognizer.hpp"
#include "platform/ui/window/ViewController.hpp"

namespace pemlark {

std::shared_ptr<ui::ViewController> findRootViewController(ui::ViewController& controller) {
    // Takes a shared pointer to the controller, which must therefore already be owned by one.
    auto top = controller.shared_from_this();
    while (auto parent = top->parent()) top = std::move(parent);
    return top;
}

bool isDirectOrIndirectParent(const ui::View& parent, const ui::View& view) {
    for (auto v = view.superview(); v; v = v->superview())
        if (v.get() == &parent) return true;
    return false;
}

void cancelAllGestureRecognizersInHierarchy(ui::View& view) {
    for (const auto& recognizer : view.gestureRecognizers()) {
        if (!recognizer->isEnabled()) continue;
        // Switching a recogniser off cancels its current gesture; switching it on again lets it
        // take the next touch.
        recognizer->setEnabled(false);
        recognizer->setEnabled(true);
    }
    for (const auto& subview : view.subviews()) cancelAllGestureRecognizersInHierarchy(*subview);
}

void updateWindowedSafeAreaInset(ui::ViewController& controller, float scale) {
    (void)scale;
    // Replaces whatever additional insets were set before with zero ones.
    controller.setAdditionalSafeAreaInsets({});
}

}  // namespace pemlark
