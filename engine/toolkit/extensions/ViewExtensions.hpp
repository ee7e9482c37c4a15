#pragma once
// Small helpers over views and controllers: the top of a controller's parent chain, a view's
// place on another's superview chain, the nearest ancestor of a class, cancelling every gesture
// in progress under a view, and the top margin a windowed screen keeps. Main thread only.
#include "platform/ui/core/View.hpp"

#include <memory>

namespace pemlark {

namespace ui {
class ViewController;
}

// The controller at the top of controller's parent chain; controller itself without a parent.
[[nodiscard]] std::shared_ptr<ui::ViewController> findRootViewController(ui::ViewController& controller);

// Whether parent is on view's superview chain (view itself is not).
[[nodiscard]] bool isDirectOrIndirectParent(const ui::View& parent, const ui::View& view);

// The nearest view of class V (or a subclass) above view, view itself excluded.
template <class V>
[[nodiscard]] std::shared_ptr<V> findParentView(const ui::View& view);

// Cancels every gesture in progress in view's tree: each enabled recogniser, depth first in
// subview order, is disabled and enabled again; disabled ones are left alone.
void cancelAllGestureRecognizersInHierarchy(ui::View& view);

// The top safe-area inset of a screen in a window: none here, where windows have no system
// bars over them; scale is kept for callers that pass their screen's share.
void updateWindowedSafeAreaInset(ui::ViewController& controller, float scale);

template <class V>
std::shared_ptr<V> findParentView(const ui::View& view) {
    for (auto v = view.superview(); v; v = v->superview())
        if (auto match = std::dynamic_pointer_cast<V>(v)) return match;
    return nullptr;
}

}  // namespace pemlark
